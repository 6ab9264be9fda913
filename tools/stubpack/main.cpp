// stubpack: appends a payload to stub.exe and fills in its payload offset.
//   stubpack --stub stub.exe --out setup.exe --splash splash.bmp
//            --script script.txt --engine engine.dll [options]
// Options: --flags N  --gradient r,g,b,dr,dg,db  --font FACE  --title TEXT
//   --line TEXT  --charset N  --points N  --script-offsets A,B  --level 0-9
//   --entry FILE (repeatable; stored sizes go to the engine's words in order)
//   --engine-words w0,...,w9  --no-size-check
// Exits 0 on success, 2 on a usage error, 1 when a file cannot be used.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "payload_pack.h"

namespace {

int Usage(const char *why) {
  std::fprintf(stderr, "stubpack: %s\n(see the comment at the top of tools/stubpack/main.cpp)\n", why);
  return 2;
}

bool ParseList(const std::string &text, std::vector<long> *lpValues) {
  std::stringstream ss(text);
  std::string item;
  lpValues->clear();
  while (std::getline(ss, item, ',')) {
    char *end = nullptr;
    long v = std::strtol(item.c_str(), &end, 0);
    if (item.empty() || *end != '\0') return false;
    lpValues->push_back(v);
  }
  return true;
}

bool ParseNumber(const std::string &text, unsigned long *lpValue) {
  char *end = nullptr;
  *lpValue = std::strtoul(text.c_str(), &end, 0);
  return !text.empty() && *end == '\0';
}

}  // namespace

int main(int argc, char **argv) {
  stubpack::PayloadSpec spec;
  std::string stubPath, outPath, splashPath, scriptPath, enginePath;
  std::vector<std::string> extraPaths;
  for (int i = 1; i < argc; ++i) {
    std::string opt = argv[i];
    if (opt == "--no-size-check") {
      spec.fSizeCheck = false;
      continue;
    }
    if (i + 1 >= argc) return Usage(("missing value for " + opt).c_str());
    std::string val = argv[++i];
    std::vector<long> list;
    unsigned long n = 0;
    if (opt == "--stub") stubPath = val;
    else if (opt == "--out") outPath = val;
    else if (opt == "--splash") splashPath = val;
    else if (opt == "--script") scriptPath = val;
    else if (opt == "--engine") enginePath = val;
    else if (opt == "--entry") extraPaths.push_back(val);
    else if (opt == "--font") spec.face = val;
    else if (opt == "--title") spec.title = val;
    else if (opt == "--line") spec.line = val;
    else if (opt == "--flags" && ParseNumber(val, &n)) spec.dwHeaderFlags = static_cast<uint32_t>(n);
    else if (opt == "--charset" && ParseNumber(val, &n) && n < 256) spec.bCharSet = static_cast<uint8_t>(n);
    else if (opt == "--points" && ParseNumber(val, &n) && n < 256) spec.bPointSize = static_cast<uint8_t>(n);
    else if (opt == "--level" && ParseNumber(val, &n) && n <= 9) spec.level = static_cast<int>(n);
    else if (opt == "--gradient" && ParseList(val, &list) && list.size() == 6) {
      for (int k = 0; k < 6; ++k) spec.rgsGradient[k] = static_cast<int16_t>(list[k]);
    } else if (opt == "--script-offsets" && ParseList(val, &list) && list.size() == 2) {
      for (int k = 0; k < 2; ++k) spec.rgdwScriptOffsets[k] = static_cast<uint32_t>(list[k]);
    } else if (opt == "--engine-words" && ParseList(val, &list) && list.size() == 10) {
      spec.fEngineWords = true;
      for (int k = 0; k < 10; ++k) spec.rgdwEngineSizes[k] = static_cast<uint32_t>(list[k]);
    } else {
      return Usage(("bad option or value: " + opt + " " + val).c_str());
    }
  }
  if (stubPath.empty() || outPath.empty() || splashPath.empty() || scriptPath.empty() || enginePath.empty())
    return Usage("--stub, --out, --splash, --script and --engine are required");

  stubpack::Bytes stub;
  struct Input {
    const std::string *path;
    stubpack::Bytes *bytes;
  } inputs[] = {{&stubPath, &stub}, {&splashPath, &spec.splash}, {&scriptPath, &spec.script}, {&enginePath, &spec.engine}};
  for (const Input &in : inputs) {
    if (!stubpack::ReadFile(*in.path, in.bytes)) {
      std::fprintf(stderr, "stubpack: cannot read %s\n", in.path->c_str());
      return 1;
    }
  }
  for (const std::string &path : extraPaths) {
    spec.extra.emplace_back();
    if (!stubpack::ReadFile(path, &spec.extra.back())) {
      std::fprintf(stderr, "stubpack: cannot read %s\n", path.c_str());
      return 1;
    }
  }
  std::string error;
  stubpack::Bytes setup = stubpack::BuildSetup(stub, spec, &error);
  if (setup.empty()) {
    std::fprintf(stderr, "stubpack: %s\n", error.c_str());
    return 1;
  }
  if (!stubpack::WriteFile(outPath, setup)) {
    std::fprintf(stderr, "stubpack: cannot write %s\n", outPath.c_str());
    return 1;
  }
  return 0;
}
