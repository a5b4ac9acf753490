// Expression evaluation speed: the key of a report index evaluated record after record on an
// in-memory context, plus compiling it. Also counts heap allocations per evaluation (should be 0
// once the evaluator's buffers are warm).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "xbase/expr.h"
#include "xbase/expr_memory_context.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

// Counting replacements of the global allocation functions. GCC cannot see that these two belong
// together and warns about free() on memory from operator new.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
  std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
  std::free(p);
}
#pragma GCC diagnostic pop

namespace {

using xbase::Expression;
using xbase::MemoryContext;
using xbase::Value;

constexpr const char* kKey = "Upper(Informe) + InfDoc + Str(IdCol,3)";

// 64 records of an INFORMES-like table: INFORME C(40), INFDOC C(8), IDCOL N(3,0).
struct Records {
  std::vector<Value> informe, infdoc, idcol;
  Records() {
    for (int i = 0; i < 64; ++i) {
      std::string name = "Informe de ventas n\xfamero " + std::to_string(i);
      name.resize(40, ' ');
      informe.push_back(Value::character(name));
      infdoc.push_back(Value::character("DOC" + std::to_string(1000 + i) + " "));
      idcol.push_back(Value::integer(i * 7 % 1000, 3));
    }
  }
};

void BM_EvaluateKey(benchmark::State& state) {
  Records records;
  MemoryContext ctx;
  int f_informe = ctx.set_field("INFORME", records.informe[0]);
  int f_infdoc = ctx.set_field("INFDOC", records.infdoc[0]);
  int f_idcol = ctx.set_field("IDCOL", records.idcol[0]);
  Expression key = Expression::compile(kKey, &ctx);
  std::size_t total = 0;
  long before = 0;
  int record = 0;
  for (auto _ : state) {
    if (record == 1) before = g_allocations.load();
    // Move to the next record: the context's field buffers are reused, as a table's would be.
    int r = record++ & 63;
    ctx.values[std::size_t(f_informe)].set_string(records.informe[r].str());
    ctx.values[std::size_t(f_infdoc)].set_string(records.infdoc[r].str());
    ctx.values[std::size_t(f_idcol)] = records.idcol[r];
    const Value& v = key.eval(ctx);
    total += v.str().size();
    benchmark::DoNotOptimize(v.str().data());
  }
  state.counters["allocs_per_eval"] =
      double(g_allocations.load() - before) / double(record > 1 ? record - 1 : 1);
  state.counters["bytes"] = double(total);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateKey)->Iterations(1000000)->Unit(benchmark::kNanosecond);

void BM_CompileKey(benchmark::State& state) {
  MemoryContext ctx;
  ctx.set_field("INFORME", Value::character("x"));
  ctx.set_field("INFDOC", Value::character("y"));
  ctx.set_field("IDCOL", Value::integer(1, 3));
  for (auto _ : state) {
    Expression key = Expression::compile(kKey, &ctx);
    benchmark::DoNotOptimize(key.compiled());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CompileKey);

// A FOR condition with a comparison and a short-circuit.
void BM_EvaluateCondition(benchmark::State& state) {
  MemoryContext ctx;
  ctx.set_field("ACTIVO", Value::logical(true));
  int f_importe = ctx.set_field("IMPORTE", Value::number(10.5, 9, 2));
  Expression cond = Expression::compile("ACTIVO .AND. IMPORTE > 0", &ctx);
  long n = 0;
  for (auto _ : state) {
    ctx.values[std::size_t(f_importe)].set_double(double(n++ % 7) - 3, 9, 2);
    benchmark::DoNotOptimize(cond.eval(ctx).as_logical());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EvaluateCondition)->Iterations(1000000)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
