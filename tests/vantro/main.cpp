/*
 * Runs four test suites in turn under one QCoreApplication, adds up their return values and exits
 * with 0 when the sum is zero, otherwise with 1.
 */
#include <QCoreApplication>
#include <QTest>

int run_catalog_tests(int argc, char** argv);
int run_operators_tests(int argc, char** argv);
int run_outcome_tests(int argc, char** argv);
int run_routing_tests(int argc, char** argv);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int failures = 0;
    failures += run_catalog_tests(argc, argv);
    failures += run_operators_tests(argc, argv);
    failures += run_outcome_tests(argc, argv);
    failures += run_routing_tests(argc, argv);
    return failures == 0 ? 0 : 1;
}
