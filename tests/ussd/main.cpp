// Main of one test class of the dialogue, the one named by PARLUNE_TEST_CLASS: each class has its own
// executable, so that one class or one of its functions runs alone.
#include "test_session.h"
#include "test_transport.h"

#include <QtTest>

QTEST_GUILESS_MAIN(PARLUNE_TEST_CLASS)
