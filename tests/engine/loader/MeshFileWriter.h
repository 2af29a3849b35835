// Writes binary mesh files for the loader's tests and the fuzzer's seeds.
#pragma once
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "engine/graphics/KGraphics.h"

namespace meshfile {

struct Node {
    std::string name;
    std::vector<MeshVertex> vertices;
    std::vector<uint16_t> indices;
    std::vector<std::array<float, 8>> boxes;  // centre x y z w, extents x y z w
    std::vector<Node> children;
};

inline void Put32(std::string& out, int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }

inline void PutNode(std::string& out, const Node& node) {
    Put32(out, 0);
    char name[260] = {};
    std::memcpy(name, node.name.data(), node.name.size() < 259 ? node.name.size() : 259);
    out.append(name, sizeof(name));
    Put32(out, (int32_t)node.vertices.size());
    out.append(reinterpret_cast<const char*>(node.vertices.data()), node.vertices.size() * sizeof(MeshVertex));
    Put32(out, (int32_t)node.indices.size());
    out.append(reinterpret_cast<const char*>(node.indices.data()), node.indices.size() * 2);
    Put32(out, (int32_t)node.boxes.size());
    for (const auto& box : node.boxes) {
        out.append(reinterpret_cast<const char*>(box.data()), 32);
        out.append(64, '\0');
    }
    Put32(out, (int32_t)node.children.size());
    for (const Node& child : node.children) PutNode(out, child);
}

// With a header flag of 1 the 28-byte block follows it (zeros).
inline std::string Bytes(const std::vector<Node>& nodes, int32_t flag = 0) {
    std::string out;
    Put32(out, flag);
    if (flag >= 1) out.append(28, '\0');
    Put32(out, (int32_t)nodes.size());
    for (const Node& node : nodes) PutNode(out, node);
    return out;
}

inline MeshVertex Vertex(float x, float y, float z) { return MeshVertex{x, y, z, 0, 0, -1, 0xFFFFFFFF, 0, 0, 0, 0, 0}; }

// A square of two triangles in the x-y plane, one box around it, and a
// small child triangle.
inline Node Square(const std::string& name) {
    Node n;
    n.name = name;
    n.vertices = {Vertex(-1, -1, 0), Vertex(1, -1, 0), Vertex(1, 1, 0), Vertex(-1, 1, 0)};
    n.indices = {0, 1, 2, 0, 2, 3};
    n.boxes = {{0, 0, 0, 1, 1, 1, 0.1f, 1}};
    Node child;
    child.name = "Turret";
    child.vertices = {Vertex(0, 0, 1), Vertex(3, 0, 1), Vertex(0, 2, 1)};
    child.indices = {0, 1, 2};
    n.children.push_back(child);
    return n;
}

}  // namespace meshfile
