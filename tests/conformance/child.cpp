// A child process for the process cases: writes its arguments, one a line, and its current
// folder into child-out.txt in its current folder, then exits. Arguments "print=<text>" (a line
// to standard output), "stay=<ms>" (how long to stay) and "status=<n>" (its exit status) change
// how.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    int status = 0;
    {
        std::ofstream out("child-out.txt", std::ios::binary);
        for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
        out << "cwd=" << std::filesystem::current_path().string() << '\n';
    }
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a.rfind("print=", 0) == 0) std::printf("%s\n", a.substr(6).c_str());
        if (a.rfind("stay=", 0) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(a.c_str() + 5)));
        if (a.rfind("status=", 0) == 0) status = std::atoi(a.c_str() + 7);
    }
    return status;
}
