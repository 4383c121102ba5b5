// tavo-cli: the converter without windows.
#include <clocale>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/commands.h"

namespace {

void Usage() {
  std::fputs(
      "usage: tavo-cli <command> [arguments]\n"
      "commands:\n"
      "  info FILE...   describe media files\n"
      "  transcode [options] -i INPUT ... [options] OUTPUT ...\n"
      "                 convert, with the ffmpeg CLI's options\n"
      "  convert (--profile NUMBER | --profile-name NAME) [--out DIR] [--parallel N] FILE...\n"
      "                 convert with an output profile (see profiles)\n"
      "  farm submit|status|resume|cancel ...\n"
      "                 convert on a Slurm cluster (see farm --help)\n"
      "  play FILE      play a file in a window (space pauses, arrows seek, q quits)\n",
      stderr);
}

}  // namespace

int main(int argc, char** argv) {
  // Takes the C library's locale from the environment, which also decides how printf writes
  // decimal numbers such as the transcode progress line.
  std::setlocale(LC_ALL, "");
  if (argc < 2) {
    Usage();
    return 2;
  }
  const std::string command = argv[1];
  // Everything after the command name goes to that command, even when empty, and each command
  // checks its own arguments.
  std::vector<std::string> args(argv + 2, argv + argc);
  if (command == "info") return tavo::cli::InfoCommand(args);
  if (command == "profiles") return tavo::cli::ProfilesCommand(args);
  if (command == "transcode") return tavo::cli::TranscodeCommand(args);
  if (command == "convert") return tavo::cli::ConvertCommand(args);
  if (command == "farm") return tavo::cli::FarmCommand(args);
  if (command == "play") return tavo::cli::PlayCommand(args);
  // Help prints the same text to stderr as a usage error, but exits with 0.
  if (command == "-h" || command == "--help" || command == "help") {
    Usage();
    return 0;
  }
  // An unknown command exits with 2, the code the commands also return for wrong usage.
  std::fprintf(stderr, "tavo-cli: unknown command '%s'\n", command.c_str());
  Usage();
  return 2;
}
