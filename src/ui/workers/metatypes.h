#pragma once
// Types that travel through queued connections between the worker threads and the interface thread.
#include "modem/device_api.h"
#include "ui/workers/pool.h"

#include <QList>
#include <QMetaType>

Q_DECLARE_METATYPE(parlune::ui::workers::Closure)
Q_DECLARE_METATYPE(parlune::modem::ModemInfo)

namespace parlune::ui::workers {
// Registers the types above with Qt's meta-type system; idempotent, any thread.
void register_metatypes();
}  // namespace parlune::ui::workers
