// Linked into every libFuzzer program of a fuzzing build: when the command
// line names no -artifact_prefix= (nor -exact_artifact_path=), the crash,
// leak, timeout and slow-unit inputs go to the build's fuzz-artifacts/
// folder, named after the program, instead of the caller's working folder.
// Weak, so a target that needs an initialiser of its own still links.
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv) {
  for (int i = 1; i < *argc; ++i)
    if (std::strncmp((*argv)[i], "-artifact_prefix=", 17) == 0 ||
        std::strncmp((*argv)[i], "-exact_artifact_path=", 21) == 0)
      return 0;
  mkdir(WOX_FUZZ_ARTIFACTS, 0777);
  const char *program = std::strrchr((*argv)[0], '/');
  program = program ? program + 1 : (*argv)[0];
  // libFuzzer reads the vector after this returns, so it outlives the call.
  static std::string prefix;
  prefix = std::string("-artifact_prefix=") + WOX_FUZZ_ARTIFACTS + "/" + program + "-";
  static std::vector<char *> args;
  args.assign(*argv, *argv + *argc);
  args.insert(args.begin() + 1, prefix.data());
  args.push_back(nullptr);
  *argc = int(args.size() - 1);
  *argv = args.data();
  return 0;
}
