// The records of a compiled tree (address lists and records, reference records, expression
// nodes, source positions, entries of its name tables) are blocks of the shared pools: a class compiled
// and destroyed gives every one back, and compiling it again reuses them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/containers/qen_hash_table.h"
#include "foundation/core/fixed_block_pool.h"
#include "script/runtime/qen_script_address.h"
#include "script/runtime/qen_script_expression.h"
#include "script/runtime/qen_script_object.h"
#include "script/runtime/qen_script_sentence.h"
#include "script/runtime/qen_script_value.h"
#include "tests/script/compiler/class_compile_support.h"

namespace {

const char* kUnit = R"(class Tree {
  properties:
    r : int = 0;
    items : list;
  function F(a : int) : int {
    b = a * 2 + 1;
    if (b > 100) { b = b - 100; }
    c = b * b;
    c += a;
    r = r + c;
    return c;
  }
  state "Run" { r = F(3); items = [r, r + 1]; }
}
)";

struct Counts {
  std::vector<uint32_t> live;
  std::vector<uint32_t> chunks;
  bool operator==(const Counts&) const = default;
};

const size_t kSizes[] = {sizeof(QEN_ScriptAddress),
                         sizeof(ScriptHandleRecord),
                         sizeof(QEN_ScriptExpressionNOP),
                         sizeof(QEN_ScriptExpressionOP),
                         sizeof(ScriptDebugInfo),
                         sizeof(QEN_ScriptValue),
                         sizeof(QEN_Array),
                         sizeof(QEN_HashEntry)};

Counts Take() {
  Counts counts;
  for (size_t size : kSizes) {
    FixedBlockPool* pool = FixedBlockPool::Shared(size);
    counts.live.push_back(pool ? pool->GetLiveCount() : 0);
    counts.chunks.push_back(pool ? pool->GetChunkCount() : 0);
  }
  return counts;
}

class TreeBlocksTest : public sc::ClassCompileTest {
 protected:
  // Compiles the unit, checks the tree took pooled blocks, and destroys it.
  void CompileAndDrop() {
    Counts before = Take();
    QEN_ScriptObject* tree = script_.CompileString(QEN_String(kUnit), QEN_String("tree.pi"));
    ASSERT_NE(tree, nullptr) << Error();
    Counts held = Take();
    for (size_t i = 0; i < held.live.size(); ++i)
      EXPECT_GT(held.live[i], before.live[i]) << "no pooled block of " << kSizes[i] << " bytes";
    QEN_ScriptObject::ReleaseResource(tree);
    script_.FlushGarbage();
  }
};

// The first round leaves what the script keeps for reuse (its spare values);
// every later round ends with the same blocks out and the same chunks held.
TEST_F(TreeBlocksTest, DestroyedClassGivesItsBlocksBackAndACompileAgainReusesThem) {
  CompileAndDrop();
  Counts once = Take();
  for (int round = 0; round < 3; ++round) {
    CompileAndDrop();
    EXPECT_EQ(Take(), once) << "round " << round;
  }
}

}  // namespace
