// Runs every test class of the SIM book and the SIM monitor.
#include <QCoreApplication>

int run_book_tests(int argc, char** argv);
int run_cycle_tests(int argc, char** argv);
int run_checks_tests(int argc, char** argv);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int failed = 0;
    failed += run_book_tests(argc, argv);
    failed += run_cycle_tests(argc, argv);
    failed += run_checks_tests(argc, argv);
    return failed;
}
