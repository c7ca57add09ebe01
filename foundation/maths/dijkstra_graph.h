// A small directed graph with float edge weights and Dijkstra's shortest-path
// search, for the scripts' graph natives. Memory comes from the C heap (zeroed
// allocation and reallocation). Vertex numbers come from scripts, so every entry
// point refuses negative numbers, numbers at or above kDijkstraMaxVertices and
// vertices that do not exist, instead of indexing past its arrays.
#pragma once
#include <cstdint>

// Largest vertex number + 1 a graph accepts (the vertex table is one pointer
// per number).
constexpr int32_t kDijkstraMaxVertices = 1 << 22;
// Edges one vertex may hold.
constexpr int32_t kDijkstraMaxEdgesPerVertex = 1 << 24;

struct DijkstraEdge {
  int32_t target;
  float weight;
};

struct DijkstraVertex {
  DijkstraEdge* edges;
  int32_t edge_count;
  int32_t edge_capacity;
  float distance;
  int32_t previous;
  int32_t visited;
};

struct DijkstraGraph {
  DijkstraVertex** vertices;  // indexed by vertex number; null where none exists
  int32_t vertex_count;       // vertices created
  int32_t array_size;

  static DijkstraGraph* New();
  // Frees the vertices, their edges and the graph; null is ignored.
  static void Free(DijkstraGraph* graph);
  // The new edge, or null when a vertex number is refused or memory runs out.
  static DijkstraEdge* AddEdge(DijkstraGraph* graph, int32_t from, int32_t to, float weight);
  // Makes sure the vertex exists; false when the number is refused or memory
  // runs out.
  static bool AddVertex(DijkstraGraph* graph, int32_t number);
  // Fills distance, previous and visited of every vertex. A source or target
  // that is not a vertex leaves every vertex unreached.
  static void Solve(DijkstraGraph* graph, int32_t source, int32_t target);
  // The vertex numbers from the source to the target (malloc'd; the caller
  // frees it with free) and the target's distance; null, 0 and 0 when the target
  // was not reached or is not a vertex.
  static int32_t* GetPath(const DijkstraGraph* graph, int32_t target, int32_t* count,
                          float* distance);
};

// The search's priority queue: a binary min-heap on positions 1 … length
// (children of i at 2i and 2i + 1) with a position per vertex (0 = absent).
struct DijkstraHeap {
  int32_t* vertices;
  float* keys;
  int32_t* positions;
  int32_t capacity;  // vertex numbers 0 … capacity − 1
  int32_t length;

  // Null when memory runs out.
  static DijkstraHeap* New(int32_t capacity);
  static void Free(DijkstraHeap* heap);
  // Inserts the vertex, or moves it up when it is already queued with a larger
  // key; numbers outside the heap's range are ignored.
  static void Push(DijkstraHeap* heap, int32_t vertex, float key);
  // The vertex with the smallest key, or −1 when the heap is empty.
  static int32_t Pop(DijkstraHeap* heap);
};
