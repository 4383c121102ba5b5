/*
 * Links a graph's source to its sink: directly when the chain is empty, otherwise by parsing the
 * text between the labels "in" (the source) and "out" (the sink).
 */
#include "media/filter_chain.h"

#include "media/ffapi.h"

namespace tavo {

int LinkFilterChain(AVFilterGraph* graph, AVFilterContext* source, AVFilterContext* sink, const std::string& chain) {
  if (chain.empty()) return ff::avfilter_link(source, 0, sink, 0);
  AVFilterInOut* outputs = ff::avfilter_inout_alloc();
  AVFilterInOut* inputs = ff::avfilter_inout_alloc();
  int ret = AVERROR(ENOMEM);
  if (outputs && inputs) {
    outputs->name = ff::av_strdup("in");
    outputs->filter_ctx = source;
    inputs->name = ff::av_strdup("out");
    inputs->filter_ctx = sink;
    ret = outputs->name && inputs->name
              ? ff::avfilter_graph_parse_ptr(graph, chain.c_str(), &inputs, &outputs, nullptr)
              : AVERROR(ENOMEM);
  }
  // Both lists are freed on every path, whatever the parser left in them.
  ff::avfilter_inout_free(&outputs);
  ff::avfilter_inout_free(&inputs);
  return ret;
}

}  // namespace tavo
