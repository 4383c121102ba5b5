#pragma once
// An environment for code that looks variables up through a TEnvLookup.
#include <map>
#include <optional>
#include <string>

#include "profiles/settings_file.h"

inline tavo::TEnvLookup FakeEnv(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const std::string& name) -> std::optional<std::string> {
    const auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}
