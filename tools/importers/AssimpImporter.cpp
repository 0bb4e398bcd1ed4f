// The mesh-format importer over assimp. One source, one program per format (the format is fixed
// at build time); each reads the model, triangulates it, joins identical vertices, computes
// smooth normals only when asked, and writes its node tree as groups of triangle objects.
#include "ImporterArguments.h"
#include "ImporterSceneWriter.h"
#include "ModelNesting.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#ifndef IMPORTER_FORMAT
#error "IMPORTER_FORMAT names the program's format"
#endif

namespace
{

// IMPORTER_FORMAT has to expand to a string literal. The comparisons below are exact, so the build
// must give the name in lower case.
const std::string kFormat = IMPORTER_FORMAT;

// Far deeper than the node trees of real models (a COLLADA document's own elements take three
// levels above the scene's nodes), far short of what the readers' recursion can take.
constexpr int kMaxNesting = 256;

// Reads kFormat, so it must stay below it: objects in one source file are initialised in the order
// of their definitions.
const VImporterCommand::Kind kKind =
    kFormat == "obj" ? VImporterCommand::Kind::Obj : VImporterCommand::Kind::Mesh;

// These defaults are what every format other than OBJ runs with.
struct Options {
    bool computeNormals = false;
    bool groupByObjects = true;
    bool keepParts = true;
};

// Copies the switches only for OBJ; for the other formats the command's values are not looked at.
Options options_of(const VImporterCommand& command)
{
    Options o;
    if (kKind == VImporterCommand::Kind::Obj) {
        o.groupByObjects = command.groupByObjects;
        o.computeNormals = command.computeNormals;
        o.keepParts = command.keepParts;
    }
    return o;
}

// assimp's matrices act on column vectors; the scene language's on row vectors.
void row_matrix(const aiMatrix4x4& m, double out[16])
{
    // The sixteen members lie row after row, so a[c * 4 + r] is row c, column r, and the loop
    // writes the transpose. The translation at a[3], a[7] and a[11] lands in out[12], out[13] and
    // out[14].
    const ai_real* a = &m.a1;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] = double(a[c * 4 + r]);
}

// Turns one loaded scene into writer calls. It holds references to the scene and the writer, so
// both must outlive it. Groups are opened and closed in pairs along the recursion, and an early
// return between the two would unbalance the output.
class AssimpWriter
{
  public:
    AssimpWriter(const aiScene& s, ImporterSceneWriter& w, const Options& o) : scene(s), out(w), options(o)
    {
        // Materials go out before any object that refers to them. Entry i keeps the index the
        // writer returned for the file's material i, and later code uses that index and not i.
        for (unsigned i = 0; i < scene.mNumMaterials; ++i)
            materialIndex.push_back(out.material(material_name(i), material_colour(i)));
    }

    void write(const std::string& rootName)
    {
        out.begin_group(rootName, nullptr);
        if (kFormat == "obj" && !options.groupByObjects)
            write_by_material(*scene.mRootNode, aiMatrix4x4());
        else
            write_node(*scene.mRootNode, true);
        // Cameras carry world positions, so they are written here, directly in the outer group
        // that has no matrix.
        write_cameras();
        out.end_group();
    }

  private:
    std::string material_name(unsigned index) const
    {
        aiString name;
        // A missing name and an empty one both fall back to the same text, so several materials
        // may share it.
        if (scene.mMaterials[index]->Get(AI_MATKEY_NAME, name) == AI_SUCCESS && name.length)
            return name.C_Str();
        return "Material";
    }

    std::array<float, 3> material_colour(unsigned index) const
    {
        // A failed lookup leaves the colour as it is, so a material without a diffuse colour comes
        // out light grey.
        aiColor3D colour(0.7f, 0.7f, 0.7f);
        scene.mMaterials[index]->Get(AI_MATKEY_COLOR_DIFFUSE, colour);
        return {colour.r, colour.g, colour.b};
    }

    int material_of(const aiMesh& mesh) const
    {
        // -1 stands for a mesh whose material number is out of range. It is passed on to the
        // writer and also serves as a key when meshes are grouped.
        return mesh.mMaterialIndex < materialIndex.size() ? materialIndex[mesh.mMaterialIndex] : -1;
    }

    // Adds the mesh, placed by transform, to the arrays.
    static void append(const aiMesh& mesh, const aiMatrix4x4& transform, bool identity,
                       std::vector<float>& vertices, std::vector<uint32_t>& triangles,
                       std::vector<float>& normals)
    {
        // Must be taken before any vertex is added. Face indices count from the mesh's own first
        // vertex, so with 8 vertices already in the array, index 0 becomes 8.
        const uint32_t base = uint32_t(vertices.size() / 3);
        // The 3x3 part leaves out the translation, which must not shift a direction.
        const aiMatrix3x3 turn(transform);
        for (unsigned v = 0; v < mesh.mNumVertices; ++v) {
            const aiVector3D p = identity ? mesh.mVertices[v] : transform * mesh.mVertices[v];
            vertices.insert(vertices.end(), {float(p.x), float(p.y), float(p.z)});
            // A mesh without normals adds none, so after joining several meshes the normals can be
            // shorter than the vertices. Callers that join have to check for that.
            if (mesh.HasNormals()) {
                aiVector3D n = identity ? mesh.mNormals[v] : turn * mesh.mNormals[v];
                // Brings the length back to 1 after a scaling transform and leaves a zero vector
                // alone instead of dividing by zero.
                n.NormalizeSafe();
                normals.insert(normals.end(), {float(n.x), float(n.y), float(n.z)});
            }
        }
        for (unsigned f = 0; f < mesh.mNumFaces; ++f) {
            const aiFace& face = mesh.mFaces[f];
            // Faces with any other number of corners are skipped, since the output array has
            // exactly three indices per triangle.
            if (face.mNumIndices == 3)
                triangles.insert(triangles.end(),
                                 {base + face.mIndices[0], base + face.mIndices[1], base + face.mIndices[2]});
        }
    }

    std::string mesh_name(const aiMesh& mesh, const aiNode& node) const
    {
        return mesh.mName.length ? mesh.mName.C_Str() : node.mName.C_Str();
    }

    // Writes a node and, by recursion, its children. Each node below the root gets a group with
    // its local matrix, so placement comes from the nesting and the meshes stay in local
    // coordinates. The root opens no group at the start because write() already has.
    void write_node(const aiNode& node, bool root)
    {
        double matrix[16];
        row_matrix(node.mTransformation, matrix);
        if (!root)
            out.begin_group(node.mName.length ? node.mName.C_Str() : "Node",
                            node.mTransformation.IsIdentity() ? nullptr : matrix);
        if (options.keepParts) {
            for (unsigned m = 0; m < node.mNumMeshes; ++m) {
                const aiMesh& mesh = *scene.mMeshes[node.mMeshes[m]];
                std::vector<float> vertices, normals;
                std::vector<uint32_t> triangles;
                // The identity flag copies the points unchanged; placing them here as well would
                // apply the group's matrix twice.
                append(mesh, aiMatrix4x4(), true, vertices, triangles, normals);
                out.mesh(mesh_name(mesh, node), vertices, triangles, normals, material_of(mesh));
            }
        } else {
            write_joined(node);
        }
        if (root && !node.mTransformation.IsIdentity() && node.mNumChildren) {
            out.begin_group(node.mName.length ? node.mName.C_Str() : "Root", matrix);
            for (unsigned c = 0; c < node.mNumChildren; ++c)
                write_node(*node.mChildren[c], false);
            out.end_group();
        } else {
            for (unsigned c = 0; c < node.mNumChildren; ++c)
                write_node(*node.mChildren[c], false);
        }
        if (!root)
            out.end_group();
    }

    // The node's meshes joined into one object per material.
    void write_joined(const aiNode& node)
    {
        // The ordered map makes the output follow the writer's material index, with -1 first if it
        // occurs.
        std::map<int, std::vector<const aiMesh*>> byMaterial;
        for (unsigned m = 0; m < node.mNumMeshes; ++m) {
            const aiMesh* mesh = scene.mMeshes[node.mMeshes[m]];
            byMaterial[material_of(*mesh)].push_back(mesh);
        }
        for (const auto& [material, meshes] : byMaterial) {
            std::vector<float> vertices, normals;
            std::vector<uint32_t> triangles;
            bool allNormals = true;
            for (const aiMesh* mesh : meshes) {
                allNormals = allNormals && mesh->HasNormals();
                append(*mesh, aiMatrix4x4(), true, vertices, triangles, normals);
            }
            // One mesh without normals spoils the whole set. With 8 vertices that have them and 4
            // that do not, 24 normal values would face 36 coordinates, and later normals would sit
            // on the wrong vertices.
            if (!allNormals)
                normals.clear();
            // The joined object takes the first mesh's name. The list is never empty, because a
            // key exists only once a mesh has been pushed.
            out.mesh(mesh_name(*meshes.front(), node), vertices, triangles, normals, material);
        }
    }

    // OBJ grouped by materials: one group per material, its meshes placed in world space.
    void write_by_material(const aiNode& root, const aiMatrix4x4& parent)
    {
        // Each mesh is stored with its transform because several nodes may use the same mesh, and
        // every use is a separate placed copy.
        std::map<int, std::vector<std::pair<const aiMesh*, aiMatrix4x4>>> byMaterial;
        collect(root, parent, byMaterial);
        std::vector<std::string> names(scene.mNumMaterials);
        for (unsigned i = 0; i < scene.mNumMaterials; ++i)
            names[i] = material_name(i);
        for (const auto& [material, meshes] : byMaterial) {
            unsigned fileIndex = 0;
            // Searches back from the writer's index to the file's material to find its name. For
            // -1 nothing matches, the loop runs to the end and the fallback name is used.
            while (fileIndex < materialIndex.size() && materialIndex[fileIndex] != material)
                ++fileIndex;
            out.begin_group(fileIndex < names.size() ? names[fileIndex] : "Material", nullptr);
            std::vector<float> vertices, normals;
            std::vector<uint32_t> triangles;
            for (const auto& [mesh, transform] : meshes) {
                // Kept parts each become an object with arrays of their own; otherwise everything
                // gathers in the arrays declared outside the loop and is written once after it.
                if (options.keepParts) {
                    std::vector<float> v, n;
                    std::vector<uint32_t> t;
                    // These groups have no matrix, so the transform has to go into the vertices
                    // themselves.
                    append(*mesh, transform, transform.IsIdentity(), v, t, n);
                    out.mesh(mesh->mName.length ? mesh->mName.C_Str() : "Part", v, t, n, material);
                } else {
                    append(*mesh, transform, transform.IsIdentity(), vertices, triangles, normals);
                }
            }
            // The joined normals are passed on only if there is one for every vertex; a mixed set
            // is replaced by an empty one.
            if (!options.keepParts)
                out.mesh(fileIndex < names.size() ? names[fileIndex] : "Material", vertices, triangles,
                         normals.size() == vertices.size() ? normals : std::vector<float>(), material);
            out.end_group();
        }
    }

    void collect(const aiNode& node, const aiMatrix4x4& parent,
                 std::map<int, std::vector<std::pair<const aiMesh*, aiMatrix4x4>>>& byMaterial) const
    {
        // With column vectors the parent's matrix stands on the left, so the node's own transform
        // acts first.
        const aiMatrix4x4 transform = parent * node.mTransformation;
        for (unsigned m = 0; m < node.mNumMeshes; ++m) {
            const aiMesh* mesh = scene.mMeshes[node.mMeshes[m]];
            byMaterial[material_of(*mesh)].emplace_back(mesh, transform);
        }
        // Children receive the accumulated transform, which makes every stored matrix a world
        // placement.
        for (unsigned c = 0; c < node.mNumChildren; ++c)
            collect(*node.mChildren[c], transform, byMaterial);
    }

    void write_cameras()
    {
        for (unsigned i = 0; i < scene.mNumCameras; ++i) {
            const aiCamera& camera = *scene.mCameras[i];
            aiMatrix4x4 world;
            // Climbs from the node that bears the camera's name to the root, putting each parent's
            // matrix on the left. If no node has that name, the loop does not run and the world
            // matrix stays the identity.
            for (const aiNode* node = scene.mRootNode->FindNode(camera.mName); node; node = node->mParent)
                world = node->mTransformation * world;
            const aiMatrix3x3 turn(world);
            const aiVector3D position = world * camera.mPosition;
            // View and up are directions, so they are turned without the translation, while the
            // position above takes the full matrix.
            aiVector3D direction = turn * camera.mLookAt;
            aiVector3D up = turn * camera.mUp;
            direction.NormalizeSafe();
            up.NormalizeSafe();
            const double p[3] = {position.x, position.y, position.z};
            const double d[3] = {direction.x, direction.y, direction.z};
            const double u[3] = {up.x, up.y, up.z};
            // Doubles the stored angle and converts radians to degrees: 0.5 gives 1 radian, about
            // 57.3 degrees.
            const float fov = float(camera.mHorizontalFOV * 2.0 * 180.0 / M_PI);
            out.camera(camera.mName.length ? camera.mName.C_Str() : "Camera", p, d, u, fov);
        }
    }

    const aiScene& scene;
    ImporterSceneWriter& out;
    // A copy, unlike the two references above, so the caller's options need not live on.
    Options options;
    std::vector<int> materialIndex;
};

} // namespace

int main(int argc, char** argv)
{
    VImporterCommand arguments;
    int refused = kImporterOk;
    // On refusal the exit code has already been put into refused, so it is handed back as it is.
    if (!read_importer_command(argc, argv, kKind, arguments, refused))
        return refused;
    // Checked before the model is opened, and reported with an exit code of its own. Other
    // extensions given to the same program go on to the reader.
    if (kFormat == "dwg" && model_extension(arguments.model) == ".dwg") {
        std::fprintf(stderr, "%s: format not supported by this build\n", arguments.model.c_str());
        return kImporterUnsupported;
    }
    // The readers follow nested elements, scopes and records by recursion, and take a file by
    // its content as much as by its extension: whatever the program's format, a file (or a
    // member of a zipped model) nested deeper than any model is refused before a reader can
    // run out of stack on it.
    {
        std::string reason;
        if (!model_nesting_within(arguments.model, kMaxNesting, reason)) {
            std::fprintf(stderr, "%s: %s\n", arguments.model.c_str(), reason.c_str());
            return kImporterReadFailed;
        }
    }
    const Options options = options_of(arguments);
    // Degenerate triangles are found and turned into lines or points, and sorting by type puts
    // each kind into meshes of its own, where the setting below can drop them.
    unsigned flags = aiProcess_Triangulate | aiProcess_JoinIdenticalVertices | aiProcess_SortByPType |
                     aiProcess_FindDegenerates;
    // The force flag makes assimp compute normals even where the file brings its own; without this
    // option the file's normals are kept.
    if (options.computeNormals)
        flags |= aiProcess_GenSmoothNormals | aiProcess_ForceGenNormals;
    // The importer owns the scene it returns, so it has to live until the writing is done.
    Assimp::Importer importer;
    // Must be set before ReadFile, which runs the post-processing steps. It removes points and
    // lines, leaving triangles.
    importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE, aiPrimitiveType_POINT | aiPrimitiveType_LINE);
    const aiScene* scene = importer.ReadFile(arguments.model, flags);
    // The root is checked too because write() dereferences it without a test, and a scene marked
    // incomplete is treated as a failed read.
    if (!scene || !scene->mRootNode || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE)) {
        std::fprintf(stderr, "%s: %s\n", arguments.model.c_str(), importer.GetErrorString());
        return kImporterReadFailed;
    }
    // Opened only after the model has been read, so a failed read does not touch the output.
    FILE* stream = open_importer_output(arguments.output);
    if (!stream)
        return kImporterReadFailed;
    bool ok;
    {
        // The block ends the writer's life before the stream it was given is closed; its status is
        // copied to ok while it still exists.
        ImporterSceneWriter writer(stream);
        AssimpWriter(*scene, writer, options).write(model_base_name(arguments.model));
        ok = writer.ok();
    }
    // The close comes first in the condition, so it runs even when writing failed, and a failure
    // of either gives the error code.
    return close_importer_output(stream) && ok ? kImporterOk : kImporterReadFailed;
}
