#pragma once
// The command line of the programs that write the page's generated modules:
//   PROGRAM OUT          writes OUT
//   PROGRAM --check OUT  exit 1 when OUT is not what would be written
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>

namespace qiro::facts {

inline std::string contentsOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes or checks `text` as the command line asks; returns the exit status.
inline int writeOrCheck(int argc, char** argv, const std::string& text, std::string_view what) {
  const bool check = argc == 3 && std::string_view(argv[1]) == "--check";
  if (argc != 2 && !check) {
    std::cerr << "usage: " << argv[0] << " [--check] OUT.ts\n";
    return 2;
  }
  const std::string path = argv[argc - 1];
  if (check) {
    if (contentsOf(path) == text) return 0;
    std::cerr << path << " is not what " << what << " states now. Refresh it with\n  " << argv[0]
              << ' ' << path << '\n';
    return 1;
  }
  std::ofstream out(path, std::ios::binary);
  out << text;
  out.close();
  if (out) return 0;
  std::cerr << "cannot write " << path << '\n';
  return 1;
}

}  // namespace qiro::facts
