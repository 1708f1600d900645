// Runs every test class of the app module in one process.
#include <QCoreApplication>
#include <QtTest>
#include <memory>

QObject* make_settings_tests();
QObject* make_secure_tests();
QObject* make_logging_tests();
QObject* make_cli_tests();

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int failed = 0;
    for (auto make : {make_settings_tests, make_secure_tests, make_logging_tests, make_cli_tests}) {
        std::unique_ptr<QObject> t(make());
        failed += QTest::qExec(t.get(), argc, argv);
    }
    return failed;
}
