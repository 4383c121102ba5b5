/*
 * Holds the built-in x264 presets as compile-time text and finds them by name. Each preset is one
 * string_view of key=value lines: the speed ladder with its first-pass variants, the older ladder
 * names, a lossless family, profile restrictions and device settings. kPresets pairs 40 names with
 * these texts, several names sharing one text. BuiltinPresets exposes the table in order, and
 * FindBuiltinPreset scans it linearly, comparing whole names without regard to case. A preset that
 * lists only a few keys, such as the profile ones, leaves every other option to whatever else was
 * applied.
 */
#include "engine/preset_table.h"

#include <strings.h>

#include <array>

namespace tavo {
namespace {

// Option names are the ones the linked encoder accepts. coder, partitions,
// me_method, sc_threshold, b_strategy, direct-pred, 8x8dct, weightb,
// mixed-refs, b-pyramid, fast-pskip, mbtree, wpredp and qp are libx264's own
// options; the rest belong to every codec context. "flags=+loop" and "bt" are
// still accepted, though libx264 deblocks anyway and no longer reads the
// tolerance.

// Speed/quality ladder.
constexpr std::string_view kUltrafast =
    "coder=0\n"
    "cmp=+chroma\n"
    "partitions=none\n"
    "me_method=dia\n"
    "subq=0\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=0\n"
    "i_qfactor=0.71\n"
    "b_strategy=0\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=0\n"
    "refs=1\n"
    "direct-pred=1\n"
    "trellis=0\n"
    "8x8dct=0\n"
    "weightb=0\n"
    "mixed-refs=0\n"
    "mbtree=0\n"
    "wpredp=0\n";

// Against ultrafast it adds coder=1, the loop flag, i8x8 and i4x4 partitions, subq 1, sc_threshold
// 40, b_strategy 1, three B-frames, 8x8dct, weightb, b-pyramid and wpredp 1, and still turns
// mbtree off.
constexpr std::string_view kSuperfast =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=i8x8,i4x4\n"
    "me_method=dia\n"
    "subq=1\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=1\n"
    "direct-pred=1\n"
    "trellis=0\n"
    "8x8dct=1\n"
    "weightb=1\n"
    "mixed-refs=0\n"
    "b-pyramid=normal\n"
    "mbtree=0\n"
    "wpredp=1\n";

// The same lines as superfast except partitions=none and 8x8dct=0.
constexpr std::string_view kSuperfastFirstpass =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=none\n"
    "me_method=dia\n"
    "subq=1\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=1\n"
    "direct-pred=1\n"
    "trellis=0\n"
    "8x8dct=0\n"
    "weightb=1\n"
    "mixed-refs=0\n"
    "b-pyramid=normal\n"
    "mbtree=0\n"
    "wpredp=1\n";

// Against superfast it adds the p8x8 and b8x8 partitions, hex search and subq 2, and has no mbtree
// line, so mbtree is not turned off here.
constexpr std::string_view kVeryfast =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=i8x8,i4x4,p8x8,b8x8\n"
    "me_method=hex\n"
    "subq=2\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=1\n"
    "direct-pred=1\n"
    "trellis=0\n"
    "8x8dct=1\n"
    "weightb=1\n"
    "mixed-refs=0\n"
    "b-pyramid=normal\n"
    "wpredp=1\n";

// A first pass only gathers statistics: one reference, no sub-partitions,
// cheap motion search.
constexpr std::string_view kVeryfastFirstpass =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=none\n"
    "me_method=dia\n"
    "subq=2\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=1\n"
    "direct-pred=1\n"
    "trellis=0\n"
    "8x8dct=0\n"
    "weightb=1\n"
    "mixed-refs=0\n"
    "b-pyramid=normal\n"
    "wpredp=1\n";

// Against veryfast: subq 4, two references and trellis 1.
constexpr std::string_view kFaster =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=i8x8,i4x4,p8x8,b8x8\n"
    "me_method=hex\n"
    "subq=4\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=2\n"
    "direct-pred=1\n"
    "trellis=1\n"
    "8x8dct=1\n"
    "weightb=1\n"
    "mixed-refs=0\n"
    "b-pyramid=normal\n"
    "wpredp=1\n";

// Line for line the same text as kVeryfastFirstpass and kFastFirstpass, though a separate
// constant.
constexpr std::string_view kFasterFirstpass =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=none\n"
    "me_method=dia\n"
    "subq=2\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=1\n"
    "direct-pred=1\n"
    "trellis=0\n"
    "8x8dct=0\n"
    "weightb=1\n"
    "mixed-refs=0\n"
    "b-pyramid=normal\n"
    "wpredp=1\n";

// Against faster: subq 6 and mixed-refs 1.
constexpr std::string_view kFast =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=i8x8,i4x4,p8x8,b8x8\n"
    "me_method=hex\n"
    "subq=6\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=2\n"
    "direct-pred=1\n"
    "trellis=1\n"
    "8x8dct=1\n"
    "weightb=1\n"
    "mixed-refs=1\n"
    "b-pyramid=normal\n"
    "wpredp=1\n";

// Also the first pass of "medium".
constexpr std::string_view kFastFirstpass =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=none\n"
    "me_method=dia\n"
    "subq=2\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=1\n"
    "direct-pred=1\n"
    "trellis=0\n"
    "8x8dct=0\n"
    "weightb=1\n"
    "mixed-refs=0\n"
    "b-pyramid=normal\n"
    "wpredp=1\n";

// Against fast: subq 7, three references and wpredp 2.
constexpr std::string_view kMedium =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=i8x8,i4x4,p8x8,b8x8\n"
    "me_method=hex\n"
    "subq=7\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=3\n"
    "direct-pred=1\n"
    "trellis=1\n"
    "8x8dct=1\n"
    "weightb=1\n"
    "mixed-refs=1\n"
    "b-pyramid=normal\n"
    "wpredp=2\n";

// Against medium: umh search, subq 8, b_strategy 2, five references and direct-pred 3.
constexpr std::string_view kSlow =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=i8x8,i4x4,p8x8,b8x8\n"
    "me_method=umh\n"
    "subq=8\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=2\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=5\n"
    "direct-pred=3\n"
    "trellis=1\n"
    "8x8dct=1\n"
    "weightb=1\n"
    "mixed-refs=1\n"
    "b-pyramid=normal\n"
    "wpredp=2\n";

// Also the first pass of "slower".
constexpr std::string_view kSlowFirstpass =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=none\n"
    "me_method=dia\n"
    "subq=2\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=2\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=1\n"
    "direct-pred=3\n"
    "trellis=0\n"
    "8x8dct=0\n"
    "weightb=1\n"
    "mixed-refs=0\n"
    "b-pyramid=normal\n"
    "wpredp=2\n";

// Against slow: all partitions, subq 9, eight references and trellis 2.
constexpr std::string_view kSlower =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=all\n"
    "me_method=umh\n"
    "subq=9\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=2\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=8\n"
    "direct-pred=3\n"
    "trellis=2\n"
    "8x8dct=1\n"
    "weightb=1\n"
    "mixed-refs=1\n"
    "b-pyramid=normal\n"
    "wpredp=2\n";

// Against slower: subq 10, me_range 24, eight B-frames and sixteen references.
constexpr std::string_view kVeryslow =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=all\n"
    "me_method=umh\n"
    "subq=10\n"
    "me_range=24\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=2\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=8\n"
    "refs=16\n"
    "direct-pred=3\n"
    "trellis=2\n"
    "8x8dct=1\n"
    "weightb=1\n"
    "mixed-refs=1\n"
    "b-pyramid=normal\n"
    "wpredp=2\n";

// Keeps veryslow's me_range 24, eight B-frames, b_strategy 2, direct-pred 3 and wpredp 2, but
// drops to no sub-partitions, dia search, subq 2, one reference, no trellis, no 8x8dct and no
// mixed-refs.
constexpr std::string_view kVeryslowFirstpass =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=none\n"
    "me_method=dia\n"
    "subq=2\n"
    "me_range=24\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=2\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=8\n"
    "refs=1\n"
    "direct-pred=3\n"
    "trellis=0\n"
    "8x8dct=0\n"
    "weightb=1\n"
    "mixed-refs=0\n"
    "b-pyramid=normal\n"
    "wpredp=2\n";

// Also its own first pass: the slowest setting analyses fully in both passes.
constexpr std::string_view kPlacebo =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=all\n"
    "me_method=tesa\n"
    "subq=11\n"
    "me_range=24\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=2\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=16\n"
    "refs=16\n"
    "direct-pred=3\n"
    "trellis=2\n"
    "8x8dct=1\n"
    "weightb=1\n"
    "mixed-refs=1\n"
    "b-pyramid=normal\n"
    "fast-pskip=0\n"
    "wpredp=2\n";

// The older names of the ladder.
constexpr std::string_view kDefault =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=i8x8,i4x4,p8x8,b8x8\n"
    "me_method=hex\n"
    "subq=7\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=2\n"
    "direct-pred=3\n"
    "trellis=1\n"
    "8x8dct=1\n"
    "weightb=1\n"
    "mixed-refs=1\n"
    "wpredp=2\n";

// Against kDefault: subq 6, direct-pred 1, trellis 0 and wpredp 1; like it, it has no b-pyramid
// line.
constexpr std::string_view kNormal =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=i8x8,i4x4,p8x8,b8x8\n"
    "me_method=hex\n"
    "subq=6\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=2\n"
    "direct-pred=1\n"
    "trellis=0\n"
    "8x8dct=1\n"
    "weightb=1\n"
    "mixed-refs=1\n"
    "wpredp=1\n";

// Between normal and max: umh search, subq 8, b_strategy 2, four references and b-pyramid normal.
constexpr std::string_view kHq =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=i8x8,i4x4,p8x8,b8x8\n"
    "me_method=umh\n"
    "subq=8\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=2\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=4\n"
    "direct-pred=3\n"
    "trellis=1\n"
    "8x8dct=1\n"
    "weightb=1\n"
    "mixed-refs=1\n"
    "b-pyramid=normal\n"
    "wpredp=2\n";

// The same lines as placebo except esa instead of tesa search, subq 10 instead of 11 and me_range
// 16 instead of 24.
constexpr std::string_view kMax =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=all\n"
    "me_method=esa\n"
    "subq=10\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=2\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=16\n"
    "refs=16\n"
    "direct-pred=3\n"
    "trellis=2\n"
    "8x8dct=1\n"
    "weightb=1\n"
    "mixed-refs=1\n"
    "b-pyramid=normal\n"
    "fast-pskip=0\n"
    "wpredp=2\n";

// Differs from kFastFirstpass only in direct-pred 3 and in having no b-pyramid line.
constexpr std::string_view kFastfirstpass =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=none\n"
    "me_method=dia\n"
    "subq=2\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=1\n"
    "direct-pred=3\n"
    "trellis=0\n"
    "8x8dct=0\n"
    "weightb=1\n"
    "mixed-refs=0\n"
    "wpredp=1\n";

// A first pass that analyses as fully as the second.
constexpr std::string_view kSlowfirstpass =
    "coder=1\n"
    "flags=+loop\n"
    "cmp=+chroma\n"
    "partitions=i8x8,i4x4,p8x8,b8x8\n"
    "me_method=hex\n"
    "subq=6\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=2\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=2\n"
    "direct-pred=3\n"
    "trellis=0\n"
    "8x8dct=1\n"
    "weightb=1\n"
    "mixed-refs=1\n"
    "wpredp=2\n";

// Lossless family: constant quantizer 0, so the rate control keys have no
// part; the ladder only trades speed for size.
constexpr std::string_view kLosslessUltrafast =
    "coder=0\n"
    "cmp=+chroma\n"
    "partitions=none\n"
    "me_method=dia\n"
    "subq=0\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=0\n"
    "b_strategy=0\n"
    "bf=0\n"
    "refs=1\n"
    "direct-pred=1\n"
    "8x8dct=0\n"
    "mixed-refs=0\n"
    "fast-pskip=1\n"
    "qp=0\n";

// Against lossless ultrafast: i8x8, i4x4 and p8x8 partitions, hex search, subq 3, sc_threshold 40,
// b_strategy 1 and two references; it has no bf line, so it does not set B-frames to zero.
constexpr std::string_view kLosslessFast =
    "coder=0\n"
    "cmp=+chroma\n"
    "partitions=i8x8,i4x4,p8x8\n"
    "me_method=hex\n"
    "subq=3\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "b_strategy=1\n"
    "refs=2\n"
    "direct-pred=1\n"
    "8x8dct=1\n"
    "mixed-refs=0\n"
    "fast-pskip=1\n"
    "qp=0\n";

// Against lossless fast: coder=1, the b8x8 partition, subq 5 and mixed-refs 1.
constexpr std::string_view kLosslessMedium =
    "coder=1\n"
    "cmp=+chroma\n"
    "partitions=i8x8,i4x4,p8x8,b8x8\n"
    "me_method=hex\n"
    "subq=5\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "b_strategy=1\n"
    "refs=2\n"
    "direct-pred=1\n"
    "8x8dct=1\n"
    "mixed-refs=1\n"
    "fast-pskip=1\n"
    "qp=0\n";

// Against lossless medium: all partitions, umh search, subq 6, three references and direct-pred 3.
constexpr std::string_view kLosslessSlow =
    "coder=1\n"
    "cmp=+chroma\n"
    "partitions=all\n"
    "me_method=umh\n"
    "subq=6\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "b_strategy=1\n"
    "refs=3\n"
    "direct-pred=3\n"
    "8x8dct=1\n"
    "mixed-refs=1\n"
    "fast-pskip=1\n"
    "qp=0\n";

// Against lossless slow: subq 8, b_strategy 2 and four references.
constexpr std::string_view kLosslessSlower =
    "coder=1\n"
    "cmp=+chroma\n"
    "partitions=all\n"
    "me_method=umh\n"
    "subq=8\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "b_strategy=2\n"
    "refs=4\n"
    "direct-pred=3\n"
    "8x8dct=1\n"
    "mixed-refs=1\n"
    "fast-pskip=1\n"
    "qp=0\n";

// Against lossless slower: esa search, sixteen references and fast-pskip 0; subq stays at 8.
constexpr std::string_view kLosslessMax =
    "coder=1\n"
    "cmp=+chroma\n"
    "partitions=all\n"
    "me_method=esa\n"
    "subq=8\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "b_strategy=2\n"
    "refs=16\n"
    "direct-pred=3\n"
    "8x8dct=1\n"
    "mixed-refs=1\n"
    "fast-pskip=0\n"
    "qp=0\n";

// Profile restrictions. Baseline has no CABAC, B-frames, weighted prediction
// or 8x8 transform.
constexpr std::string_view kMain = "8x8dct=0\n";

// Only the five keys it turns off; every other option keeps the value that other options or
// presets gave it.
constexpr std::string_view kBaseline =
    "coder=0\n"
    "bf=0\n"
    "weightb=0\n"
    "8x8dct=0\n"
    "wpredp=0\n";

// Baseline's five lines plus a level, maxrate 768000 and bufsize 3000000.
constexpr std::string_view kIpod320 =
    "coder=0\n"
    "bf=0\n"
    "weightb=0\n"
    "8x8dct=0\n"
    "level=13\n"
    "maxrate=768000\n"
    "bufsize=3000000\n"
    "wpredp=0\n";

// Baseline's five lines plus a level, maxrate and bufsize both 10000000, and a single reference.
constexpr std::string_view kIpod640 =
    "coder=0\n"
    "bf=0\n"
    "weightb=0\n"
    "8x8dct=0\n"
    "level=30\n"
    "maxrate=10000000\n"
    "bufsize=10000000\n"
    "refs=1\n"
    "wpredp=0\n";

// Devices. The last lines pin the encoder defaults these settings were tuned
// with (no 8x8 transform, no weighted prediction, no B-pyramid, and for the
// iPod no B-frames); today's defaults would give a High profile stream these
// players cannot decode. PSP and PS3 get Main profile, the iPod Baseline.
constexpr std::string_view kPsp =
    "coder=1\n"
    "flags=+loop\n"
    "level=30\n"
    "cmp=+chroma\n"
    "partitions=i4x4,i8x8,p8x8,b8x8\n"
    "me_method=umh\n"
    "subq=7\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=1\n"
    "direct-pred=1\n"
    "trellis=2\n"
    "b=1250000\n"
    "maxrate=1500000\n"
    "bufsize=4000000\n"
    "bt=256000\n"
    "sc_threshold=40\n"
    "8x8dct=0\n"
    "weightb=0\n"
    "b-pyramid=none\n"
    "wpredp=0\n";

// The same lines as PSP except that it sets no "b" target and raises maxrate from 1500000 to
// 3500000.
constexpr std::string_view kPs3 =
    "coder=1\n"
    "flags=+loop\n"
    "level=30\n"
    "cmp=+chroma\n"
    "partitions=i4x4,i8x8,p8x8,b8x8\n"
    "me_method=umh\n"
    "subq=7\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "bf=3\n"
    "refs=1\n"
    "direct-pred=1\n"
    "trellis=2\n"
    "maxrate=3500000\n"
    "bufsize=4000000\n"
    "bt=256000\n"
    "sc_threshold=40\n"
    "8x8dct=0\n"
    "weightb=0\n"
    "b-pyramid=none\n"
    "wpredp=0\n";

// Against PSP: coder=0, no b8x8 partition, b 1000000 and maxrate 1250000, and bf=0 among the
// pinned lines instead of weightb and b-pyramid.
constexpr std::string_view kIpod =
    "coder=0\n"
    "flags=+loop\n"
    "level=30\n"
    "cmp=+chroma\n"
    "partitions=i4x4,i8x8,p8x8\n"
    "me_method=umh\n"
    "subq=7\n"
    "me_range=16\n"
    "g=250\n"
    "keyint_min=25\n"
    "sc_threshold=40\n"
    "i_qfactor=0.71\n"
    "b_strategy=1\n"
    "qcomp=0.6\n"
    "qmin=10\n"
    "qmax=51\n"
    "qdiff=4\n"
    "refs=1\n"
    "direct-pred=1\n"
    "trellis=2\n"
    "b=1000000\n"
    "maxrate=1250000\n"
    "bufsize=4000000\n"
    "bt=256000\n"
    "sc_threshold=40\n"
    "bf=0\n"
    "8x8dct=0\n"
    "wpredp=0\n";

// The 40 must equal the entries listed; more initializers than the size do not compile. Several
// names reuse another's text: ultrafast_firstpass and placebo_firstpass take their second-pass
// text, medium_firstpass takes kFastFirstpass, slower_firstpass kSlowFirstpass, and mp4 the PSP
// settings. Names are all distinct, so order affects only the listing.
constexpr std::array<TOptionsPreset, 40> kPresets{{
    {"libx264-baseline", kBaseline},
    {"libx264-default", kDefault},
    {"libx264-fast", kFast},
    {"libx264-fast_firstpass", kFastFirstpass},
    {"libx264-faster", kFaster},
    {"libx264-faster_firstpass", kFasterFirstpass},
    {"libx264-fastfirstpass", kFastfirstpass},
    {"libx264-hq", kHq},
    {"libx264-ipod320", kIpod320},
    {"libx264-ipod640", kIpod640},
    {"libx264-lossless_fast", kLosslessFast},
    {"libx264-lossless_max", kLosslessMax},
    {"libx264-lossless_medium", kLosslessMedium},
    {"libx264-lossless_slow", kLosslessSlow},
    {"libx264-lossless_slower", kLosslessSlower},
    {"libx264-lossless_ultrafast", kLosslessUltrafast},
    {"libx264-main", kMain},
    {"libx264-max", kMax},
    {"libx264-medium", kMedium},
    {"libx264-medium_firstpass", kFastFirstpass},
    {"libx264-normal", kNormal},
    {"libx264-placebo", kPlacebo},
    {"libx264-placebo_firstpass", kPlacebo},
    {"libx264-slow", kSlow},
    {"libx264-slow_firstpass", kSlowFirstpass},
    {"libx264-slower", kSlower},
    {"libx264-slower_firstpass", kSlowFirstpass},
    {"libx264-slowfirstpass", kSlowfirstpass},
    {"libx264-superfast", kSuperfast},
    {"libx264-superfast_firstpass", kSuperfastFirstpass},
    {"libx264-ultrafast", kUltrafast},
    {"libx264-ultrafast_firstpass", kUltrafast},
    {"libx264-veryfast", kVeryfast},
    {"libx264-veryfast_firstpass", kVeryfastFirstpass},
    {"libx264-veryslow", kVeryslow},
    {"libx264-veryslow_firstpass", kVeryslowFirstpass},
    {"libx264-psp", kPsp},
    {"libx264-ps3", kPs3},
    {"libx264-ipod", kIpod},
    {"libx264-mp4", kPsp},
}};

}  // namespace

// The span views the static constexpr table, so it and the names and texts it reaches stay valid
// for the whole program.
std::span<const TOptionsPreset> BuiltinPresets() { return kPresets; }

const TOptionsPreset* FindBuiltinPreset(std::string_view name) {
  for (const TOptionsPreset& p : kPresets) {
    // Checking the length first turns strncasecmp into a whole-name comparison: "LIBX264-HQ"
    // matches "libx264-hq", while "libx264-fast" cannot match "libx264-fastfirstpass".
    if (p.Name.size() == name.size() && ::strncasecmp(p.Name.data(), name.data(), name.size()) == 0) return &p;
  }
  // ApplyPreset then tries the codec-prefixed name, e.g. kind "vpre", value "medium" and video
  // codec libx264 give "libx264-medium", and after that a file of the given name.
  return nullptr;
}

}  // namespace tavo
