// One executable for the modem fleet: discovery, manager and simulated modems.
#include <QCoreApplication>

int run_discovery_tests(int argc, char** argv);
int run_manager_tests(int argc, char** argv);
int run_simulator_tests(int argc, char** argv);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int status = 0;
    status |= run_discovery_tests(argc, argv);
    status |= run_simulator_tests(argc, argv);
    status |= run_manager_tests(argc, argv);
    return status;
}
