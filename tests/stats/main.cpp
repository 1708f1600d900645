// Runs every test class of the statistics.
#include <QCoreApplication>

int run_stats_records_tests(int argc, char** argv);
int run_compute_tests(int argc, char** argv);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int failed = 0;
    failed += run_stats_records_tests(argc, argv);
    failed += run_compute_tests(argc, argv);
    return failed;
}
