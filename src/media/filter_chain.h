#pragma once
// Joins a filter graph's source to its sink through a chain written as text.
#include <string>

struct AVFilterContext;
struct AVFilterGraph;

namespace tavo {

// Parses chain ("transpose=clock,scale=320:240") between source and sink
// (the chain's "in" and "out"); an empty chain links them directly. Returns
// the libraries' result (negative on failure); the graph is not configured.
int LinkFilterChain(AVFilterGraph* graph, AVFilterContext* source, AVFilterContext* sink, const std::string& chain);

}  // namespace tavo
