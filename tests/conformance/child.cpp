// A child process for the process cases: writes its arguments, one a line, and its current
// folder into child-out.txt in its current folder, then exits.
#include <filesystem>
#include <fstream>

int main(int argc, char** argv) {
    std::ofstream out("child-out.txt", std::ios::binary);
    for (int i = 1; i < argc; ++i) out << argv[i] << '\n';
    out << "cwd=" << std::filesystem::current_path().string() << '\n';
    return 0;
}
