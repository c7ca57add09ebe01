// Reading speed of the JSON reader over a text shaped like game data: records
// of names, numbers, flags, nested objects and arrays. The rate counted is
// bytes of JSON text read per second (a goal of 10 MB/s on one core).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "foundation/containers/json_reader.h"

namespace {

std::string MakeText(int records) {
  std::string text = "{\"records\": [\n";
  char line[512];
  for (int i = 0; i < records; ++i) {
    std::snprintf(line, sizeof line,
                  "  {\"id\": %d, \"name\": \"item \\\"%d\\\"\", \"price\": %d.%02d, \"active\": %s, "
                  "\"tags\": [\"a\", \"b\", \"c\"], \"pos\": {\"x\": -%d.5, \"y\": %d.25, \"z\": 1e-3}, "
                  "\"note\": null}%s\n",
                  i, i, i % 1000, i % 100, i % 2 ? "true" : "false", i % 640, i % 480, i + 1 < records ? "," : "");
    text += line;
  }
  text += "]}\n";
  return text;
}

void ReadJSON(benchmark::State& state) {
  std::string source = MakeText(static_cast<int>(state.range(0)));
  QEN_String text(source.c_str());
  for (auto _ : state) {
    JSONReader reader;
    JSONObject* root = reader.Parse(text);
    if (!root) state.SkipWithError(reader.GetErrorMessage().CStr());
    benchmark::DoNotOptimize(root);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
}
BENCHMARK(ReadJSON)->Arg(1000)->Arg(5000)->Arg(20000)->Arg(50000)->Arg(70000)->Unit(benchmark::kMillisecond);

void PrintJSON(benchmark::State& state) {
  std::string source = MakeText(static_cast<int>(state.range(0)));
  JSONReader reader;
  reader.Parse(QEN_String(source.c_str()));
  size_t bytes = 0;
  for (auto _ : state) {
    QEN_String out;
    reader.ToString(out);
    bytes = static_cast<size_t>(out.GetLength());
    benchmark::DoNotOptimize(out.CStr());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
}
BENCHMARK(PrintJSON)->Arg(50000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
