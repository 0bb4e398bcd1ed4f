// The CAD importer over OpenCASCADE: STEP and IGES read into an XCAF document (names, colours,
// the assembly tree and its placements), each part meshed once and written as a group per
// assembly and part instance. Every other CAD format routed here is not supported by this build.
#include "GzipFile.h"
#include "ImporterArguments.h"
#include "ImporterSceneWriter.h"

#include <BRepBndLib.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <Bnd_Box.hxx>
#include <BRep_Tool.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESCAFControl_Reader.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Poly_Triangulation.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <TDF_Label.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Iterator.hxx>
#include <TopoDS_Face.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <vector>
#include <unistd.h>

namespace
{

// Linear and angular deflection for a quality q in [0.001, 1]: higher q, finer mesh. Both are
// chosen from the model's size, so a first import at the default quality (0.2) looks smooth
// whatever the model's scale: every chord stays within about a thousandth of the model's
// diagonal of the true surface, and a round edge turns by at most 9 degrees per segment, so a
// small bore in a large part is as round as the part's outline.
struct Deflection {
    double linear;  // absolute, in model units
    double angular; // radians
};

Deflection deflection_for(double quality, bool accurate, double modelDiagonal)
{
    const double q = std::clamp(quality, 0.001, 1.0);
    const double size = modelDiagonal > 0.0 && std::isfinite(modelDiagonal) ? modelDiagonal : 1.0;
    Deflection d{size * 0.0015 * std::pow(0.1, q), 0.25 * std::pow(0.1, q)};
    if (accurate) {
        d.linear /= 2.0;
        d.angular /= 2.0;
    }
    return d;
}

void row_matrix(const TopLoc_Location& location, double out[16])
{
    const gp_Trsf t = location.Transformation();
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 3; ++r)
            out[c * 4 + r] = t.Value(r + 1, c + 1);
    out[3] = out[7] = out[11] = 0.0;
    out[15] = 1.0;
}

std::string label_name(const TDF_Label& label)
{
    Handle(TDataStd_Name) name;
    if (!label.FindAttribute(TDataStd_Name::GetID(), name))
        return {};
    const TCollection_ExtendedString& text = name->Get();
    std::string utf8(size_t(text.LengthOfCString()), '\0');
    Standard_PCharacter buffer = utf8.data();
    text.ToUTF8CString(buffer);
    utf8.resize(std::strlen(utf8.c_str()));
    return utf8;
}

class CadWriter
{
  public:
    CadWriter(const Handle(TDocStd_Document) & document, ImporterSceneWriter& w, const Deflection& d)
        : shapes(XCAFDoc_DocumentTool::ShapeTool(document->Main())),
          colours(XCAFDoc_DocumentTool::ColorTool(document->Main())), out(w), deflection(d)
    {
    }

    // False when the document holds no shape.
    bool write(const std::string& rootName)
    {
        TDF_LabelSequence roots;
        shapes->GetFreeShapes(roots);
        if (roots.IsEmpty())
            return false;
        out.begin_group(rootName, nullptr);
        for (const TDF_Label& root : roots)
            write_label(root, root, defaultColour);
        out.end_group();
        return true;
    }

  private:
    bool colour_of(const TDF_Label& label, std::array<float, 3>& colour) const
    {
        Quantity_Color c;
        if (!colours->GetColor(label, XCAFDoc_ColorSurf, c) && !colours->GetColor(label, XCAFDoc_ColorGen, c))
            return false;
        double r, g, b;
        c.Values(r, g, b, Quantity_TOC_sRGB);
        colour = {float(r), float(g), float(b)};
        return true;
    }

    // One node: an instance (placed reference) or a free shape; an assembly or a part.
    void write_label(const TDF_Label& node, const TDF_Label& instance, std::array<float, 3> inherited)
    {
        TDF_Label shape = node;
        if (XCAFDoc_ShapeTool::IsReference(node))
            XCAFDoc_ShapeTool::GetReferredShape(node, shape);
        std::array<float, 3> colour = inherited;
        if (!colour_of(instance, colour))
            colour_of(shape, colour);
        std::string name = label_name(shape);
        if (name.empty())
            name = label_name(instance);
        if (name.empty())
            name = XCAFDoc_ShapeTool::IsAssembly(shape) ? "Assembly" : "Part";

        const TopLoc_Location location = XCAFDoc_ShapeTool::GetLocation(instance);
        double matrix[16];
        row_matrix(location, matrix);
        out.begin_group(name, location.IsIdentity() ? nullptr : matrix);
        if (XCAFDoc_ShapeTool::IsAssembly(shape)) {
            TDF_LabelSequence components;
            XCAFDoc_ShapeTool::GetComponents(shape, components);
            for (const TDF_Label& component : components)
                write_label(component, component, colour);
        } else if (!write_named_children(shape, colour)) {
            // The placement is the group's: the part is meshed in its own frame.
            TopoDS_Shape part = XCAFDoc_ShapeTool::GetShape(shape);
            part.Location(TopLoc_Location());
            write_part(part, name, colour);
        }
        out.end_group();
    }

    // A compound whose members carry names (IGES keeps no assembly, but the names and colours
    // of what it grouped): a group per member. False when the members have no names.
    bool write_named_children(const TDF_Label& label, const std::array<float, 3>& colour)
    {
        const TopoDS_Shape shape = XCAFDoc_ShapeTool::GetShape(label);
        if (shape.IsNull() || shape.ShapeType() != TopAbs_COMPOUND)
            return false;
        std::vector<std::pair<TopoDS_Shape, TDF_Label>> members;
        bool named = false;
        for (TopoDS_Iterator it(shape); it.More(); it.Next()) {
            TDF_Label member;
            if (shapes->FindSubShape(label, it.Value(), member) && !label_name(member).empty())
                named = true;
            // In the compound's own frame, whose placement is the group's.
            members.emplace_back(it.Value().Located(shape.Location().Inverted() * it.Value().Location()),
                                 member);
        }
        if (!named)
            return false;
        for (const auto& [member, memberLabel] : members) {
            std::array<float, 3> memberColour = colour;
            std::string memberName;
            if (!memberLabel.IsNull()) {
                colour_of(memberLabel, memberColour);
                memberName = label_name(memberLabel);
            }
            if (memberName.empty())
                memberName = "Part";
            out.begin_group(memberName, nullptr);
            write_part(member, memberName, memberColour);
            out.end_group();
        }
        return true;
    }

    // The part's faces, meshed, as one object per colour (faces may carry their own).
    void write_part(TopoDS_Shape shape, const std::string& name, const std::array<float, 3>& colour)
    {
        if (shape.IsNull())
            return;
        BRepMesh_IncrementalMesh mesher(shape, deflection.linear, Standard_False, deflection.angular,
                                        Standard_False);
        std::map<std::array<float, 3>, Mesh> byColour;
        for (TopExp_Explorer faces(shape, TopAbs_FACE); faces.More(); faces.Next()) {
            const TopoDS_Face& face = TopoDS::Face(faces.Current());
            std::array<float, 3> faceColour = colour;
            Quantity_Color c;
            if (colours->GetColor(face, XCAFDoc_ColorSurf, c) ||
                colours->GetColor(face, XCAFDoc_ColorGen, c)) {
                double r, g, b;
                c.Values(r, g, b, Quantity_TOC_sRGB);
                faceColour = {float(r), float(g), float(b)};
            }
            append_face(face, byColour[faceColour]);
        }
        for (const auto& [c, mesh] : byColour)
            out.mesh(name, mesh.vertices, mesh.triangles, {}, out.colour_material(c));
    }

    struct Mesh {
        std::vector<float> vertices;
        std::vector<uint32_t> triangles;
    };

    static void append_face(const TopoDS_Face& face, Mesh& mesh)
    {
        TopLoc_Location location;
        const Handle(Poly_Triangulation) triangulation = BRep_Tool::Triangulation(face, location);
        if (triangulation.IsNull())
            return;
        const gp_Trsf placement = location.Transformation();
        const uint32_t base = uint32_t(mesh.vertices.size() / 3);
        for (int i = 1; i <= triangulation->NbNodes(); ++i) {
            const gp_Pnt p = triangulation->Node(i).Transformed(placement);
            mesh.vertices.insert(mesh.vertices.end(), {float(p.X()), float(p.Y()), float(p.Z())});
        }
        const bool reversed = face.Orientation() == TopAbs_REVERSED;
        for (int i = 1; i <= triangulation->NbTriangles(); ++i) {
            int a, b, c;
            triangulation->Triangle(i).Get(a, b, c);
            if (reversed)
                std::swap(b, c);
            mesh.triangles.insert(mesh.triangles.end(),
                                  {base + uint32_t(a - 1), base + uint32_t(b - 1), base + uint32_t(c - 1)});
        }
    }

    Handle(XCAFDoc_ShapeTool) shapes;
    Handle(XCAFDoc_ColorTool) colours;
    ImporterSceneWriter& out;
    Deflection deflection;
    std::array<float, 3> defaultColour{0.7f, 0.7f, 0.7f};
};

// A compressed STEP file ("STEP-Z") may decompress to at most this many bytes, and beyond
// kFreeStepText to at most kMaxStepRatio times its own size: STEP text compresses about ten to
// one, a bomb of blanks a thousand to one.
constexpr size_t kCompressedStepLimit = size_t(2) << 30;
constexpr size_t kFreeStepText = size_t(64) << 20;
constexpr size_t kMaxStepRatio = 50;

size_t decompressed_step_limit(const std::string& path)
{
    std::error_code failed;
    const auto size = std::filesystem::file_size(path, failed);
    const size_t byRatio =
        failed ? 0 : size_t(std::min<std::uintmax_t>(size, kCompressedStepLimit)) * kMaxStepRatio;
    return std::min(kCompressedStepLimit, std::max(kFreeStepText, byRatio));
}

// Reads a STEP file, or a compressed one decompressed in memory first.
bool read_step(const std::string& path, bool compressed, STEPCAFControl_Reader& reader)
{
    if (!compressed)
        return reader.ReadFile(path.c_str()) == IFSelect_RetDone;
    std::string text, error;
    if (!read_gzip_file(path, decompressed_step_limit(path), text, error)) {
        std::fprintf(stderr, "%s: cannot decompress: %s\n", path.c_str(), error.c_str());
        return false;
    }
    std::istringstream stream(std::move(text));
    return reader.ChangeReader().ReadStream(path.c_str(), stream) == IFSelect_RetDone;
}

bool read_document(const VImporterCommand& arguments, const std::string& extension,
                   Handle(TDocStd_Document) & document)
{
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
    if (extension == ".stp" || extension == ".step" || extension == ".stpz") {
        STEPCAFControl_Reader reader;
        reader.SetColorMode(true);
        reader.SetNameMode(true);
        return read_step(arguments.model, extension == ".stpz", reader) && reader.Transfer(document);
    }
    IGESCAFControl_Reader reader;
    reader.SetColorMode(true);
    reader.SetNameMode(true);
    return reader.ReadFile(arguments.model.c_str()) == IFSelect_RetDone && reader.Transfer(document);
}

// The diagonal of the box around every shape of the document, placements applied.
double model_diagonal(const Handle(TDocStd_Document) & document)
{
    const Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    TDF_LabelSequence roots;
    shapes->GetFreeShapes(roots);
    Bnd_Box box;
    for (const TDF_Label& root : roots)
        BRepBndLib::Add(XCAFDoc_ShapeTool::GetShape(root), box);
    if (box.IsVoid())
        return 0.0;
    return std::sqrt(box.SquareExtent());
}

bool is_supported(const std::string& extension)
{
    for (const char* known : {".stp", ".step", ".stpz", ".igs", ".iges"})
        if (extension == known)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    VImporterCommand arguments;
    int refused = kImporterOk;
    if (!read_importer_command(argc, argv, VImporterCommand::Kind::Cad, arguments, refused))
        return refused;
    const std::string extension = model_extension(arguments.model);
    if (!is_supported(extension)) {
        std::fprintf(stderr, "%s: format not supported by this build\n", arguments.model.c_str());
        return kImporterUnsupported;
    }
    // The scene text owns standard output: whatever the library prints goes to standard error.
    FILE* stream = nullptr;
    if (arguments.output == "-") {
        std::fflush(stdout);
        const int sceneFd = ::dup(1);
        ::dup2(2, 1);
        stream = sceneFd >= 0 ? ::fdopen(sceneFd, "wb") : nullptr;
    } else {
        stream = open_importer_output(arguments.output);
    }
    if (!stream)
        return kImporterReadFailed;
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_Printer));

    bool ok = false;
    try {
        Handle(TDocStd_Document) document;
        if (read_document(arguments, extension, document)) {
            // The NURBS and animation switches have no meaning here.
            ImporterSceneWriter writer(stream);
            const Deflection deflection =
                deflection_for(arguments.quality, arguments.accurateTessellation, model_diagonal(document));
            ok = CadWriter(document, writer, deflection).write(model_base_name(arguments.model)) &&
                 writer.ok();
        }
    } catch (const Standard_Failure& failure) {
        std::fprintf(stderr, "%s: %s\n", arguments.model.c_str(), failure.GetMessageString());
        ok = false;
    }
    if (!ok)
        std::fprintf(stderr, "%s: cannot read the model\n", arguments.model.c_str());
    const bool closed = std::fclose(stream) == 0;
    return ok && closed ? kImporterOk : kImporterReadFailed;
}
