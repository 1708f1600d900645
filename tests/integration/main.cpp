// The money paths of the counter over the real modules, wired as the application wires them.
#include "test_money_paths.h"
#include "test_races.h"

#include <QCoreApplication>
#include <QtTest>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        MoneyPathsTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        RacesTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}
