// Fuzz target: compile and evaluate arbitrary expression text against a small in-memory record.
// Any outcome is fine except a crash, a hang or a sanitizer report; run-time errors are the
// expected answer to most inputs.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "xbase/date.h"
#include "xbase/expr.h"
#include "xbase/expr_memory_context.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 4096) return 0;  // long texts only repeat what short ones reach, more slowly
  static xbase::MemoryContext* ctx = [] {
    auto* c = new xbase::MemoryContext;
    c->set_field("NAME", xbase::Value::character("N\xfa\xf1"
                                                 "ez     "));
    c->set_field("QTY", xbase::Value::integer(123, 5));
    c->set_field("AMOUNT", xbase::Value::number(-12.35, 5, 2));
    c->set_field("FECHA", xbase::Value::date(xbase::julian_from_ymd(2024, 3, 15)));
    c->set_field("ACTIVO", xbase::Value::logical(true));
    c->set_field("NOTE", xbase::Value::memo("memo"));
    c->set_field("CODIGO", xbase::Value::character("A1"), "OLD");
    c->set_member("CNAME", xbase::Value::character("tag"));
    return c;
  }();
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    xbase::Expression e = xbase::Expression::compile(text, ctx);
    e.eval(*ctx);
    ctx->zeroDivisionYieldsZero = !ctx->zeroDivisionYieldsZero;
    e.eval(*ctx);
  } catch (const xbase::Error&) {
  }
  return 0;
}
