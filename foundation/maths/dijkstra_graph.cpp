// Dijkstra's search over a numbered directed graph. The heap is sized by the
// vertex table rather than by the vertex count, so gaps in the numbering cannot
// push a vertex number past the heap's arrays.
#include "foundation/maths/dijkstra_graph.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

constexpr float kUnreached = std::numeric_limits<float>::max();

bool IsVertex(const DijkstraGraph* graph, int32_t v) {
  return graph != nullptr && v >= 0 && v < graph->array_size && graph->vertices[v] != nullptr;
}

bool GrowVertexTable(DijkstraGraph* graph, int32_t v) {
  int64_t size = int64_t{graph->array_size} * 2;
  if (size < int64_t{v} + 1) size = int64_t{v} + 4;
  if (size > kDijkstraMaxVertices) size = kDijkstraMaxVertices;
  void* grown = realloc(graph->vertices, static_cast<size_t>(size) * sizeof(DijkstraVertex*));
  if (grown == nullptr) return false;
  graph->vertices = static_cast<DijkstraVertex**>(grown);
  for (int64_t i = graph->array_size; i < size; ++i) graph->vertices[i] = nullptr;
  graph->array_size = static_cast<int32_t>(size);
  return true;
}

bool GrowEdges(DijkstraVertex* vertex) {
  int64_t capacity = vertex->edge_capacity == 0 ? 4 : int64_t{vertex->edge_capacity} * 2;
  if (capacity > kDijkstraMaxEdgesPerVertex) return false;
  void* grown = realloc(vertex->edges, static_cast<size_t>(capacity) * sizeof(DijkstraEdge));
  if (grown == nullptr) return false;
  vertex->edges = static_cast<DijkstraEdge*>(grown);
  vertex->edge_capacity = static_cast<int32_t>(capacity);
  return true;
}

void ResetVertices(DijkstraGraph* graph) {
  for (int32_t i = 0; i < graph->array_size; ++i) {
    DijkstraVertex* vertex = graph->vertices[i];
    if (vertex == nullptr) continue;
    vertex->distance = kUnreached;
    vertex->previous = 0;
    vertex->visited = 0;
  }
}

void Relax(DijkstraGraph* graph, DijkstraHeap* heap, const DijkstraVertex* from, int32_t v) {
  for (int32_t e = 0; e < from->edge_count; ++e) {
    const DijkstraEdge& edge = from->edges[e];
    DijkstraVertex* target = graph->vertices[edge.target];
    float through = from->distance + edge.weight;
    if (target->visited || !(target->distance >= through)) continue;
    target->previous = v;
    target->distance = through;
    DijkstraHeap::Push(heap, edge.target, through);
  }
}

}  // namespace

// ---- graph ----

DijkstraGraph* DijkstraGraph::New() {
  return static_cast<DijkstraGraph*>(calloc(1, sizeof(DijkstraGraph)));
}

void DijkstraGraph::Free(DijkstraGraph* graph) {
  if (graph == nullptr) return;
  for (int32_t i = 0; i < graph->array_size; ++i) {
    if (graph->vertices[i] == nullptr) continue;
    free(graph->vertices[i]->edges);
    free(graph->vertices[i]);
  }
  free(graph->vertices);
  free(graph);
}

bool DijkstraGraph::AddVertex(DijkstraGraph* graph, int32_t number) {
  if (graph == nullptr || number < 0 || number >= kDijkstraMaxVertices) return false;
  if (graph->array_size < number + 1 && !GrowVertexTable(graph, number)) return false;
  if (graph->vertices[number] != nullptr) return true;
  auto* vertex = static_cast<DijkstraVertex*>(calloc(1, sizeof(DijkstraVertex)));
  if (vertex == nullptr) return false;
  graph->vertices[number] = vertex;
  ++graph->vertex_count;
  return true;
}

DijkstraEdge* DijkstraGraph::AddEdge(DijkstraGraph* graph, int32_t from, int32_t to,
                                     float weight) {
  if (!AddVertex(graph, from) || !AddVertex(graph, to)) return nullptr;
  DijkstraVertex* vertex = graph->vertices[from];
  if (vertex->edge_count == vertex->edge_capacity && !GrowEdges(vertex)) return nullptr;
  DijkstraEdge* edge = &vertex->edges[vertex->edge_count++];
  edge->target = to;
  edge->weight = weight;
  return edge;
}

void DijkstraGraph::Solve(DijkstraGraph* graph, int32_t source, int32_t target) {
  if (graph == nullptr) return;
  ResetVertices(graph);
  if (!IsVertex(graph, source) || !IsVertex(graph, target)) return;
  graph->vertices[source]->distance = 0.0f;
  DijkstraHeap* heap = DijkstraHeap::New(graph->array_size);
  if (heap == nullptr) return;
  DijkstraHeap::Push(heap, source, 0.0f);
  while (heap->length > 0) {
    int32_t v = DijkstraHeap::Pop(heap);
    if (v == target) break;
    DijkstraVertex* vertex = graph->vertices[v];
    vertex->visited = 1;
    Relax(graph, heap, vertex, v);
  }
  DijkstraHeap::Free(heap);
}

int32_t* DijkstraGraph::GetPath(const DijkstraGraph* graph, int32_t target, int32_t* count,
                                float* distance) {
  if (count != nullptr) *count = 0;
  if (distance != nullptr) *distance = 0.0f;
  if (graph == nullptr || graph->vertex_count == 0 || !IsVertex(graph, target)) return nullptr;
  if (graph->vertices[target]->distance == kUnreached) return nullptr;
  // Predecessors always point at vertices settled earlier, so the walk ends at a
  // vertex of distance 0; the bound only guards against a corrupted table.
  int32_t length = 1;
  for (int32_t v = target; graph->vertices[v]->distance != 0.0f; ++length) {
    v = graph->vertices[v]->previous;
    if (length >= graph->array_size || !IsVertex(graph, v)) return nullptr;
  }
  auto* path = static_cast<int32_t*>(calloc(static_cast<size_t>(length), sizeof(int32_t)));
  if (path == nullptr) return nullptr;
  int32_t v = target;
  for (int32_t i = length - 1; i >= 0; --i) {
    path[i] = v;
    v = graph->vertices[v]->previous;
  }
  if (count != nullptr) *count = length;
  if (distance != nullptr) *distance = graph->vertices[target]->distance;
  return path;
}

// ---- heap ----

DijkstraHeap* DijkstraHeap::New(int32_t capacity) {
  if (capacity < 0) return nullptr;
  auto* heap = static_cast<DijkstraHeap*>(calloc(1, sizeof(DijkstraHeap)));
  if (heap == nullptr) return nullptr;
  size_t slots = static_cast<size_t>(capacity) + 1;
  heap->vertices = static_cast<int32_t*>(calloc(slots, sizeof(int32_t)));
  heap->keys = static_cast<float*>(calloc(slots, sizeof(float)));
  heap->positions = static_cast<int32_t*>(calloc(slots, sizeof(int32_t)));
  heap->capacity = capacity;
  if (heap->vertices == nullptr || heap->keys == nullptr || heap->positions == nullptr) {
    Free(heap);
    return nullptr;
  }
  return heap;
}

void DijkstraHeap::Free(DijkstraHeap* heap) {
  if (heap == nullptr) return;
  free(heap->vertices);
  free(heap->keys);
  free(heap->positions);
  free(heap);
}

void DijkstraHeap::Push(DijkstraHeap* heap, int32_t vertex, float key) {
  if (vertex < 0 || vertex >= heap->capacity) return;
  int32_t i = heap->positions[vertex];
  if (i == 0) i = ++heap->length;
  while (i > 1 && !(key > heap->keys[i / 2])) {
    int32_t parent = i / 2;
    heap->vertices[i] = heap->vertices[parent];
    heap->keys[i] = heap->keys[parent];
    heap->positions[heap->vertices[i]] = i;
    i = parent;
  }
  heap->vertices[i] = vertex;
  heap->keys[i] = key;
  heap->positions[vertex] = i;
}

int32_t DijkstraHeap::Pop(DijkstraHeap* heap) {
  if (heap->length == 0) return -1;
  int32_t result = heap->vertices[1];
  int32_t last = heap->length;
  int32_t i = 1;
  for (;;) {
    int32_t candidate = last;
    int32_t left = 2 * i;
    if (left <= heap->length && heap->keys[left] < heap->keys[candidate]) candidate = left;
    if (left + 1 <= heap->length && heap->keys[left + 1] < heap->keys[candidate]) {
      candidate = left + 1;
    }
    if (candidate == last) break;
    heap->vertices[i] = heap->vertices[candidate];
    heap->keys[i] = heap->keys[candidate];
    heap->positions[heap->vertices[i]] = i;
    i = candidate;
  }
  heap->vertices[i] = heap->vertices[last];
  heap->keys[i] = heap->keys[last];
  heap->positions[heap->vertices[i]] = i;
  heap->length--;
  heap->positions[result] = 0;  // popped: a later push inserts it afresh
  return result;
}
