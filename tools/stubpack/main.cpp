// stubpack: packs an installer: appends a payload to stub.exe, fills in its
// payload offset word, and optionally cuts the result into several payload
// files. `stubpack --help` prints the usage below.
// Exits 0 on success, 2 on a usage error, 1 when a file cannot be used or
// the installer cannot be built as asked; every refusal says why on stderr.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "params/bad_input.h"
#include "payload_pack.h"

namespace {

// Printed unchanged to stdout by --help or -h, which then ends the run with exit code 0 before any
// other option is checked.
const char kUsage[] =
    "usage: stubpack --stub STUB.EXE --out SETUP.EXE --splash SPLASH.DIB --script SCRIPT\n"
    "                --engine ENGINE.DLL [options]\n"
    "\n"
    "Packs the splash bitmap (a packed DIB: BITMAPINFOHEADER, colours, bits), the\n"
    "installation script and the engine DLL, then any further entries, behind\n"
    "STUB.EXE, and writes the installer to SETUP.EXE.\n"
    "\n"
    "options:\n"
    "  --entry FILE            a further entry for the engine (repeatable, in order);\n"
    "                          its stored size goes to the next of the engine's ten words\n"
    "  --engine-words W0,...,W9  the engine's ten header words, given instead\n"
    "  --flags N               header flags (32-bit; 0x8 caption, 0x100 local headers,\n"
    "                          0x1000 no gradient, 0x10000 count written bytes,\n"
    "                          0x40000000 show at once; the window mode in bits 0-1)\n"
    "  --gradient R,G,B,DR,DG,DB  gradient start and change over the bands (16-bit each)\n"
    "  --font FACE  --title TEXT  --line TEXT   the splash texts (255 bytes in all)\n"
    "  --charset N  --points N   the splash font's character set and size (0-255)\n"
    "  --script-offsets A,B    two 32-bit values for the engine\n"
    "  --level N               deflate level, 0-9 (default 9)\n"
    "  --no-size-check         record no payload file size (the stub then checks none)\n"
    "  --split P[,P...]        cut the installer into payload files: file 1 is SETUP.EXE,\n"
    "                          file n is SETUP.EXE.n; P is a position in the whole\n"
    "                          installer, or E:N for N bytes into entry E (1 splash,\n"
    "                          2 script, 3 engine, 4 on the further entries)\n"
    "  --layout                print where the entries and files lie\n"
    "  --help                  this text\n"
    "\n"
    "Numbers are decimal (leading zeros allowed) or 0x hex; only --gradient values\n"
    "may carry a minus sign. The splash and the script may have at most 4294967294\n"
    "bytes, the engine and each further entry at most 4294967295.\n"
    "\n"
    "example:\n"
    "  stubpack --stub stub.exe --out setup.exe --splash splash.dib --script script.txt \\\n"
    "           --engine engine.dll --entry readme.txt --flags 0x8 --gradient 0,0,255,0,0,-255\n";

// Reports a command-line mistake on stderr with a pointer to --help and returns exit code 2, which
// main passes straight back.
int Usage(const std::string &why) {
  std::fprintf(stderr, "stubpack: %s\n(stubpack --help shows the usage)\n", why.c_str());
  return 2;
}

// Reports a file or build problem on stderr, without the --help pointer, and returns exit code 1.
int Refuse(const std::string &why) {
  std::fprintf(stderr, "stubpack: %s\n", why.c_str());
  return 1;
}

// The value of ch as a digit in base (10 or 16); -1 when it is none.
int DigitValue(char ch, unsigned base) {
  // Decimal digits count in both bases, and letters only in base 16. So "ff" is refused while
  // "0xff" gives 255.
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (base == 16 && ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (base == 16 && ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// A number in [lMin, lMax]: decimal digits (a leading zero is no octal
// sign) or 0x/0X and hex digits, behind a minus sign only where lMin is
// negative. Nothing else: no blanks, no plus, nothing after the digits.
bool ParseNumber(const std::string &text, long long lMin, long long lMax, long long *lpValue) {
  // Parsing walks one index through an optional minus, an optional 0x prefix and then the digits.
  // Each compare is called at an index no larger than the text's length, so none of them throws.
  size_t at = 0;
  // The minus sign is honoured only for fields that allow negatives. Elsewhere "-5" fails later
  // because '-' is no digit.
  bool fNegative = lMin < 0 && text.compare(0, 1, "-") == 0;
  if (fNegative) at = 1;
  unsigned base = 10;
  // The prefix may follow the sign, so "-0x10" reads as -16 in a --gradient list.
  if (text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0) {
    base = 16;
    at += 2;
  }
  // Refuses text with no digits at all: "", "-" and "0x".
  if (BAD_INPUT(at >= text.size())) return false;
  unsigned long long ullMagnitude = 0;
  for (; at < text.size(); ++at) {
    int iDigit = DigitValue(text[at], base);
    if (BAD_INPUT(iDigit < 0)) return false;
    // Leading zeros add nothing, so "0009" is 9 and never octal. The bound check below runs after
    // every digit, so the next multiply starts from at most 0xFFFFFFFF.
    ullMagnitude = ullMagnitude * base + static_cast<unsigned>(iDigit);
    // No field is wider than 32 bits; stopping here keeps the sum from overflowing.
    if (BAD_INPUT(ullMagnitude > 0xFFFFFFFFull)) return false;
  }
  // A magnitude of at most 2^32 - 1 always fits long long after negation. The range test then
  // rejects, for example, "-32769" for a 16-bit gradient value.
  long long v = fNegative ? -static_cast<long long>(ullMagnitude) : static_cast<long long>(ullMagnitude);
  if (BAD_INPUT(v < lMin || v > lMax)) return false;
  *lpValue = v;
  // On any failure *lpValue is left as it was.
  return true;
}

// The comma-separated items of text, empty ones kept ("1,,2," has four),
// so that a stray comma is refused rather than skipped.
std::vector<std::string> Items(const std::string &text) {
  // Splits at each comma in turn. Example: "1,,2," gives "1", "", "2", "". Empty text gives one
  // empty item, and ParseNumber refuses it.
  std::vector<std::string> items;
  size_t start = 0;
  for (size_t comma; (comma = text.find(',', start)) != std::string::npos; start = comma + 1)
    items.push_back(text.substr(start, comma - start));
  items.push_back(text.substr(start));
  return items;
}

// A list of exactly cValues numbers in [lMin, lMax].
bool ParseList(const std::string &text, size_t cValues, long long lMin, long long lMax,
               std::vector<long long> *lpValues) {
  std::vector<std::string> items = Items(text);
  // The count is checked before any number is parsed, so "1,2" for the six gradient values fails
  // here. If an item fails later, lpValues keeps the values before it, but the caller copies
  // nothing once fOk is false.
  if (BAD_INPUT(items.size() != cValues)) return false;
  lpValues->clear();
  for (const std::string &item : items) {
    long long v;
    if (!ParseNumber(item, lMin, lMax, &v)) return false;
    lpValues->push_back(v);
  }
  return true;
}

// Appends to lpSplits rather than replacing, so repeated --split options add up. Each item is
// either a position in the whole installer or E:N. Example: "3:100" gives iEntry 3 and cbOffset
// 100. Only the first colon splits the item, so "1:2:3" fails on the colon left in "2:3".
bool ParseSplits(const std::string &text, std::vector<stubpack::SplitPoint> *lpSplits) {
  for (std::string item : Items(text)) {
    stubpack::SplitPoint split;
    long long v;
    size_t colon = item.find(':');
    if (colon != std::string::npos) {
      if (!ParseNumber(item.substr(0, colon), 1, 1000, &v)) return false;
      split.iEntry = static_cast<int>(v);
      item = item.substr(colon + 1);
    }
    // Offsets are capped at 0x7FFFFFFF, narrower than ParseNumber's own 32-bit limit.
    if (!ParseNumber(item, 0, 0x7FFFFFFF, &v)) return false;
    split.cbOffset = static_cast<uint64_t>(v);
    lpSplits->push_back(split);
  }
  return true;
}

// The size of a regular file as the file system gives it; 0 for anything
// else, whose reading then reports what is wrong with it.
uint64_t RegularFileSize(const std::string &path) {
  // The error_code forms keep a missing path or a directory from throwing. Such paths get size 0
  // here, and the later read reports the real cause.
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return 0;
  uint64_t cb = std::filesystem::file_size(path, ec);
  return ec ? 0 : cb;
}

bool ReadInput(const std::string &path, stubpack::Bytes *lpBytes) {
  // errno is cleared so a leftover value is not blamed. If ReadFile fails without setting errno,
  // EIO is shown instead.
  errno = 0;
  if (stubpack::ReadFile(path, lpBytes)) return true;
  std::fprintf(stderr, "stubpack: cannot read %s: %s\n", path.c_str(), std::strerror(errno ? errno : EIO));
  return false;
}

void PrintLayout(const stubpack::PayloadLayout &layout, const std::vector<std::string> &names) {
  std::printf("payload header at %llu\n", static_cast<unsigned long long>(layout.offHeader));
  for (size_t i = 0; i < layout.rgoffEntry.size(); ++i)
    std::printf("entry %zu at %llu, %llu bytes stored\n", i + 1, static_cast<unsigned long long>(layout.rgoffEntry[i]),
                static_cast<unsigned long long>(layout.rgcbEntry[i]));
  for (size_t i = 0; i < layout.rgoffFile.size(); ++i) {
    // Each file ends where the next begins, and the last ends at cbTotal. Example: files at 0 and
    // 5000 in a 9000-byte total print "0 to 5000" and "5000 to 9000".
    unsigned long long end = i + 1 < layout.rgoffFile.size() ? layout.rgoffFile[i + 1] : layout.cbTotal;
    std::printf("file %zu %s: positions %llu to %llu\n", i + 1, names[i].c_str(),
                static_cast<unsigned long long>(layout.rgoffFile[i]), end);
  }
}

}  // namespace

int main(int argc, char **argv) {
  stubpack::PayloadSpec spec;
  std::string stubPath, outPath, splashPath, scriptPath, enginePath;
  std::vector<std::string> extraPaths;
  bool fLayout = false;
  // Options may come in any order. A later single-value option overrides an earlier one, while
  // --entry accumulates paths.
  for (int i = 1; i < argc; ++i) {
    std::string opt = argv[i];
    // --help wins only if no earlier argument already failed, because errors return as soon as
    // they are met.
    if (opt == "--help" || opt == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (opt == "--no-size-check") {
      spec.fSizeCheck = false;
      continue;
    }
    if (opt == "--layout") {
      fLayout = true;
      continue;
    }
    // Every remaining option takes the next argument as its value, even one that begins with "--".
    // A lone word or a single-dash option other than -h is refused.
    if (opt.compare(0, 2, "--") != 0) return Usage("unexpected argument " + opt);
    if (i + 1 >= argc) return Usage("missing value for " + opt);
    std::string val = argv[++i];
    std::vector<long long> list;
    long long n = 0;
    bool fOk = true;
    if (opt == "--stub") stubPath = val;
    else if (opt == "--out") outPath = val;
    else if (opt == "--splash") splashPath = val;
    else if (opt == "--script") scriptPath = val;
    else if (opt == "--engine") enginePath = val;
    else if (opt == "--entry") extraPaths.push_back(val);
    else if (opt == "--font") spec.face = val;
    else if (opt == "--title") spec.title = val;
    else if (opt == "--line") spec.line = val;
    else if (opt == "--flags") {
      // On a parse failure n may still be 0 and is stored, but the check after the chain then
      // exits with code 2, so the stored value is never used.
      fOk = ParseNumber(val, 0, 0xFFFFFFFFll, &n);
      spec.dwHeaderFlags = static_cast<uint32_t>(n);
    } else if (opt == "--charset") {
      fOk = ParseNumber(val, 0, 255, &n);
      spec.bCharSet = static_cast<uint8_t>(n);
    } else if (opt == "--points") {
      fOk = ParseNumber(val, 0, 255, &n);
      spec.bPointSize = static_cast<uint8_t>(n);
    } else if (opt == "--level") {
      fOk = ParseNumber(val, 0, 9, &n);
      spec.level = static_cast<int>(n);
    } else if (opt == "--gradient") {
      fOk = ParseList(val, 6, -32768, 32767, &list);
      for (size_t k = 0; fOk && k < 6; ++k) spec.rgsGradient[k] = static_cast<int16_t>(list[k]);
    } else if (opt == "--script-offsets") {
      fOk = ParseList(val, 2, 0, 0xFFFFFFFFll, &list);
      for (size_t k = 0; fOk && k < 2; ++k) spec.rgdwScriptOffsets[k] = static_cast<uint32_t>(list[k]);
    } else if (opt == "--engine-words") {
      fOk = ParseList(val, 10, 0, 0xFFFFFFFFll, &list);
      // The engine words replace the sizes that --entry would otherwise supply, as the usage text
      // describes.
      spec.fEngineWords = true;
      for (size_t k = 0; fOk && k < 10; ++k) spec.rgdwEngineSizes[k] = static_cast<uint32_t>(list[k]);
    } else if (opt == "--split") {
      fOk = ParseSplits(val, &spec.splits);
    } else {
      return Usage("unknown option " + opt);
    }
    if (!fOk) return Usage("bad value for " + opt + ": " + val + " (does not fit the field, or is no number)");
  }
  // Checked only after all options are read, so the required paths may appear anywhere on the
  // command line.
  if (stubPath.empty() || outPath.empty() || splashPath.empty() || scriptPath.empty() || enginePath.empty())
    return Usage("--stub, --out, --splash, --script and --engine are required");

  // Sizes first, so that an input too large for its field is refused
  // before a byte of it is read.
  std::vector<std::string> entryPaths = {splashPath, scriptPath, enginePath};
  // Entry i + 1 matches the numbering used by --split: 1 splash, 2 script, 3 engine, 4 and on for
  // the further entries.
  entryPaths.insert(entryPaths.end(), extraPaths.begin(), extraPaths.end());
  for (size_t i = 0; i < entryPaths.size(); ++i) {
    std::string why = stubpack::InputSizeRefusal(i + 1, entryPaths[i], RegularFileSize(entryPaths[i]));
    if (BAD_INPUT(!why.empty())) return Refuse(why);
  }

  stubpack::Bytes stub;
  // Reading stops at the first failure. ReadInput has already named the file and the cause, so
  // code 1 is returned without another message.
  if (!ReadInput(stubPath, &stub) || !ReadInput(splashPath, &spec.splash) ||
      !ReadInput(scriptPath, &spec.script) || !ReadInput(enginePath, &spec.engine))
    return 1;
  for (const std::string &path : extraPaths) {
    spec.extra.emplace_back();
    if (!ReadInput(path, &spec.extra.back())) return 1;
  }
  std::string error;
  stubpack::PayloadLayout layout;
  // An empty result means the build was refused, and error then holds the reason.
  std::vector<stubpack::Bytes> files = stubpack::BuildPayloadFiles(stub, spec, &layout, &error);
  if (files.empty()) return Refuse(error);
  std::vector<std::string> names;
  for (size_t i = 0; i < files.size(); ++i) {
    // With three files and --out setup.exe, the names are setup.exe, setup.exe.2 and setup.exe.3.
    names.push_back(i == 0 ? outPath : outPath + "." + std::to_string(i + 1));
    // If a write fails, the files already written stay on disk.
    if (!stubpack::WriteFile(names.back(), files[i])) return Refuse("cannot write " + names.back());
  }
  // The layout is printed only once every file has been written.
  if (fLayout) PrintLayout(layout, names);
  return 0;
}
