#include "foundation/maths/dijkstra_graph.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

namespace {

struct EdgeSpec {
  int32_t from, to;
  float weight;
};

class Graph {
 public:
  explicit Graph(const std::vector<EdgeSpec>& edges) : g_(DijkstraGraph::New()) {
    for (const EdgeSpec& e : edges) {
      EXPECT_NE(DijkstraGraph::AddEdge(g_, e.from, e.to, e.weight), nullptr);
    }
  }
  ~Graph() { DijkstraGraph::Free(g_); }
  DijkstraGraph* get() { return g_; }

  // Solve then read the path, as the script's find does.
  std::vector<int32_t> Find(int32_t source, int32_t target, float* distance) {
    DijkstraGraph::Solve(g_, source, target);
    int32_t count = -1;
    int32_t* path = DijkstraGraph::GetPath(g_, target, &count, distance);
    std::vector<int32_t> out(path, path + (path != nullptr ? count : 0));
    if (path == nullptr) {
      EXPECT_EQ(count, 0);
    }
    free(path);
    return out;
  }

 private:
  DijkstraGraph* g_;
};

struct FindCase {
  const char* what;
  std::vector<EdgeSpec> edges;
  int32_t source, target;
  std::vector<int32_t> path;
  float distance;
};

TEST(DijkstraGraph, ShortestPathsOnSmallKnownGraphs) {
  const std::vector<EdgeSpec> chain = {{0, 1, 2}, {1, 2, 3}, {0, 2, 10}};
  const FindCase cases[] = {
      {"two hops beat the direct edge", chain, 0, 2, {0, 1, 2}, 5},
      {"edges are directed", chain, 2, 0, {}, 0},
      {"source is the target", chain, 1, 1, {1}, 0},
      // Distances 0.7 and 0.9 share their whole part; only the float keys tell
      // the 1.5 route from the 1.9 one.
      {"fractional weights",
       {{0, 2, 0.9f}, {0, 1, 0.7f}, {2, 3, 1.0f}, {1, 3, 0.8f}},
       0,
       3,
       {0, 1, 3},
       0.7f + 0.8f},
      // Vertex 2 is popped first (an equal key moves up the heap); vertex 1,
      // relaxed last, takes over the tie.
      {"a tie goes to the route relaxed last",
       {{0, 1, 1}, {0, 2, 1}, {1, 3, 1}, {2, 3, 1}},
       0,
       3,
       {0, 1, 3},
       2},
      {"parallel edges keep the lighter", {{0, 1, 5}, {0, 1, 2}}, 0, 1, {0, 1}, 2},
      {"zero weights out of the source end the walk early",
       {{0, 1, 0}, {1, 2, 5}},
       0,
       2,
       {1, 2},
       5},
      {"unreachable vertex", {{0, 1, 1}, {2, 1, 1}}, 0, 2, {}, 0},
      // Numbers with gaps: the heap is sized by the table, not the count.
      {"gaps in the numbering", {{0, 5, 1}, {5, 9, 2}}, 0, 9, {0, 5, 9}, 3},
      {"no vertex at a gap", {{0, 5, 1}, {5, 9, 2}}, 0, 3, {}, 0},
      {"negative target", chain, 0, -1, {}, 0},
      {"source beyond the table", chain, 7, 2, {}, 0},
  };
  for (const FindCase& c : cases) {
    Graph g(c.edges);
    float distance = -1;
    EXPECT_EQ(g.Find(c.source, c.target, &distance), c.path) << c.what;
    EXPECT_FLOAT_EQ(distance, c.distance) << c.what;
  }
}

TEST(DijkstraGraph, EmptyGraphAndNullArguments) {
  DijkstraGraph* g = DijkstraGraph::New();
  ASSERT_NE(g, nullptr);
  DijkstraGraph::Solve(g, 0, 0);
  int32_t count = 5;
  float distance = 5;
  EXPECT_EQ(DijkstraGraph::GetPath(g, 0, &count, &distance), nullptr);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(distance, 0.0f);
  DijkstraGraph::Free(g);
  DijkstraGraph::Free(nullptr);
  DijkstraGraph::Solve(nullptr, 0, 0);
  EXPECT_EQ(DijkstraGraph::GetPath(nullptr, 0, &count, &distance), nullptr);
  EXPECT_EQ(DijkstraGraph::AddEdge(nullptr, 0, 1, 1), nullptr);
}

TEST(DijkstraGraph, RefusesVertexNumbersOutsideTheTable) {
  Graph g({{0, 1, 1}});
  EXPECT_EQ(DijkstraGraph::AddEdge(g.get(), -1, 1, 1), nullptr);
  EXPECT_EQ(DijkstraGraph::AddEdge(g.get(), 0, kDijkstraMaxVertices, 1), nullptr);
  EXPECT_EQ(DijkstraGraph::AddEdge(g.get(), std::numeric_limits<int32_t>::max(), 0, 1), nullptr);
  EXPECT_FALSE(DijkstraGraph::AddVertex(g.get(), std::numeric_limits<int32_t>::min()));
  // The refused calls grew nothing.
  EXPECT_EQ(g.get()->vertex_count, 2);
  EXPECT_LT(g.get()->array_size, 16);
  // The largest accepted number still works.
  EXPECT_NE(DijkstraGraph::AddEdge(g.get(), 1, kDijkstraMaxVertices - 1, 4), nullptr);
  float distance = 0;
  EXPECT_EQ(g.Find(0, kDijkstraMaxVertices - 1, &distance),
            (std::vector<int32_t>{0, 1, kDijkstraMaxVertices - 1}));
  EXPECT_FLOAT_EQ(distance, 5);
}

TEST(DijkstraGraph, TableGrowthKeepsEveryEdge) {
  DijkstraGraph* g = DijkstraGraph::New();
  // The table doubles, or jumps to number + 4 when doubling is not enough.
  ASSERT_NE(DijkstraGraph::AddEdge(g, 0, 10, 1), nullptr);
  EXPECT_EQ(g->array_size, 14);
  ASSERT_NE(DijkstraGraph::AddEdge(g, 10, 15, 1), nullptr);
  EXPECT_EQ(g->array_size, 28);
  for (int32_t i = 0; i < 40; ++i) ASSERT_NE(DijkstraGraph::AddEdge(g, 0, i % 3, 1.0f), nullptr);
  EXPECT_EQ(g->vertices[0]->edge_count, 41);
  EXPECT_GE(g->vertices[0]->edge_capacity, 41);
  EXPECT_EQ(g->vertex_count, 5);
  DijkstraGraph::Free(g);
}

// Bellman–Ford as an independent reference on random graphs with whole-number
// weights, so sums along a path are exact.
std::vector<float> ReferenceDistances(int32_t n, const std::vector<EdgeSpec>& edges,
                                      int32_t source) {
  const float inf = std::numeric_limits<float>::max();
  std::vector<float> d(static_cast<size_t>(n), inf);
  d[source] = 0;
  for (int32_t round = 0; round < n; ++round) {
    for (const EdgeSpec& e : edges) {
      if (d[e.from] != inf && d[e.from] + e.weight < d[e.to]) d[e.to] = d[e.from] + e.weight;
    }
  }
  return d;
}

TEST(DijkstraGraph, RandomGraphsMatchBellmanFord) {
  std::mt19937 rng(1234);
  for (int round = 0; round < 20; ++round) {
    const int32_t n = 30 + round;
    std::vector<EdgeSpec> edges;
    for (int32_t v = 0; v < n; ++v) edges.push_back({v, (v + 1) % n, 50});  // dense numbering
    std::uniform_int_distribution<int32_t> vertex(0, n - 1), weight(1, 20);
    for (int32_t i = 0; i < 4 * n; ++i) {
      edges.push_back({vertex(rng), vertex(rng), static_cast<float>(weight(rng))});
    }
    Graph g(edges);
    int32_t source = vertex(rng);
    std::vector<float> reference = ReferenceDistances(n, edges, source);
    for (int32_t target = 0; target < n; ++target) {
      float distance = -1;
      std::vector<int32_t> path = g.Find(source, target, &distance);
      ASSERT_FALSE(path.empty());
      EXPECT_EQ(distance, reference[target]);
      EXPECT_EQ(path.front(), source);
      EXPECT_EQ(path.back(), target);
      // Every step is an edge, and the steps add up to the distance.
      float along = 0;
      for (size_t i = 1; i < path.size(); ++i) {
        float best = std::numeric_limits<float>::max();
        for (const EdgeSpec& e : edges) {
          if (e.from == path[i - 1] && e.to == path[i]) best = std::min(best, e.weight);
        }
        ASSERT_NE(best, std::numeric_limits<float>::max());
        along += best;
      }
      EXPECT_EQ(along, distance);
    }
  }
}

TEST(DijkstraHeap, PopsInKeyOrderAndMovesRepushedVerticesUp) {
  std::mt19937 rng(99);
  std::uniform_real_distribution<float> key(0.0f, 100.0f);
  const int32_t n = 200;
  DijkstraHeap* heap = DijkstraHeap::New(n);
  ASSERT_NE(heap, nullptr);
  std::vector<float> keys(n);
  for (int32_t v = 0; v < n; ++v) {
    keys[v] = key(rng);
    DijkstraHeap::Push(heap, v, keys[v]);
  }
  // Lower some keys, as relaxation does.
  for (int32_t v = 0; v < n; v += 3) {
    keys[v] /= 4;
    DijkstraHeap::Push(heap, v, keys[v]);
  }
  DijkstraHeap::Push(heap, n, 1.0f);  // outside the heap's range: ignored
  DijkstraHeap::Push(heap, -1, 1.0f);
  EXPECT_EQ(heap->length, n);
  std::vector<float> popped;
  while (heap->length > 0) popped.push_back(keys[DijkstraHeap::Pop(heap)]);
  std::vector<float> sorted = keys;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(popped, sorted);
  EXPECT_EQ(DijkstraHeap::Pop(heap), -1);
  // A popped vertex can be queued again.
  DijkstraHeap::Push(heap, 7, 3.0f);
  EXPECT_EQ(heap->length, 1);
  EXPECT_EQ(DijkstraHeap::Pop(heap), 7);
  DijkstraHeap::Free(heap);
}

}  // namespace
