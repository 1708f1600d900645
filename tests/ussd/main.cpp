#include "test_session.h"
#include "test_transport.h"

#include <QCoreApplication>
#include <QtTest>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int status = 0;
    {
        TransportTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    {
        SessionTest t;
        status |= QTest::qExec(&t, argc, argv);
    }
    return status;
}
