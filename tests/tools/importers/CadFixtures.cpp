/*
 * Builds small CAD models in memory and exports them through OpenCASCADE's STEP writer and, except
 * for the ring, its IGES writer. Each function creates its own XCAF document, puts shapes and
 * names on its labels, and only then transfers it to a writer, since a transfer takes the document
 * as it stands. The functions share no objects, but the messenger and the unit settings they
 * change belong to the whole process, so they should not run in parallel.
 */
#include "CadFixtures.h"

#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakePolygon.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeRevol.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESCAFControl_Writer.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Quantity_Color.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Ax1.hxx>
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

bool write_cad_assembly(const std::string& stepPath, const std::string& igesPath)
{
    // Takes the printers off the default messenger, which keeps the translators' messages out of
    // the test output. They stay off after the function returns.
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_Printer));
    Handle(TDocStd_Document) document;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(document->Main());

    // An empty shape label, which becomes an assembly once components are added to it.
    const TDF_Label assembly = shapes->NewShape();
    TDataStd_Name::Set(assembly, "Fixture");
    // With false the shape is added as a single part and not split into an assembly.
    const TDF_Label base = shapes->AddShape(BRepPrimAPI_MakeBox(10, 20, 30).Shape(), false);
    TDataStd_Name::Set(base, "Base");
    colours->SetColor(base, Quantity_Color(1, 0, 0, Quantity_TOC_RGB), XCAFDoc_ColorSurf);
    const TDF_Label pin = shapes->AddShape(BRepPrimAPI_MakeCylinder(5, 20).Shape(), false);
    TDataStd_Name::Set(pin, "Pin");
    colours->SetColor(pin, Quantity_Color(0, 0, 1, Quantity_TOC_RGB), XCAFDoc_ColorSurf);

    shapes->AddComponent(assembly, base, TopLoc_Location());
    for (const auto& at : kPinPlacements) {
        gp_Trsf move;
        move.SetTranslation(gp_Vec(at[0], at[1], at[2]));
        // Both components refer to the one pin label, so its shape, name and colour are stored
        // once and only the location differs. The second, at (8, 18, 30), spans x from 3 to 13 and
        // z from 30 to 50.
        shapes->AddComponent(assembly, pin, TopLoc_Location(move));
    }
    // Rebuilds the assembly's compound from its components; it has to follow the last AddComponent
    // and precede the transfers.
    shapes->UpdateAssemblies();

    STEPCAFControl_Writer step;
    step.SetColorMode(true);
    step.SetNameMode(true);
    // A STEP failure returns before the IGES file is begun; an IGES failure leaves the finished
    // STEP file behind.
    if (!step.Transfer(document, STEPControl_AsIs) || step.Write(stepPath.c_str()) != IFSelect_RetDone)
        return false;
    IGESCAFControl_Writer iges;
    iges.SetColorMode(true);
    iges.SetNameMode(true);
    return iges.Transfer(document) && iges.Write(igesPath.c_str());
}

bool write_cad_ring(const std::string& stepPath, double outer, double bore, double height)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_Printer));
    // The ring's cross-section in the xz plane, turned once around the z axis.
    BRepBuilderAPI_MakePolygon section(gp_Pnt(bore, 0, 0), gp_Pnt(outer, 0, 0), gp_Pnt(outer, 0, height),
                                       gp_Pnt(bore, 0, height), Standard_True);
    // Turning a face gives a solid, where the bare wire would give only a surface. Without an
    // angle the turn is a full one. With outer 50, bore 4 and height 10 the section runs from x =
    // 4 to 50 and z = 0 to 10, which leaves the hole around the axis.
    const TopoDS_Shape ring = BRepPrimAPI_MakeRevol(BRepBuilderAPI_MakeFace(section.Wire()).Face(),
                                                    gp_Ax1(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)))
                                  .Shape();
    Handle(TDocStd_Document) document;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    TDataStd_Name::Set(shapes->AddShape(ring, false), "Ring");
    STEPCAFControl_Writer step;
    step.SetNameMode(true);
    return step.Transfer(document, STEPControl_AsIs) && step.Write(stepPath.c_str()) == IFSelect_RetDone;
}

bool write_cad_box_in_unit(const std::string& stepPath, const std::string& igesPath, const double size[3],
                           const char* unit)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_Printer));
    Handle(TDocStd_Document) document;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    TDataStd_Name::Set(shapes->AddShape(BRepPrimAPI_MakeBox(size[0], size[1], size[2]).Shape(), false),
                       "Box");
    // The writers' unit is a setting of the session: back to millimetres afterwards.
    Interface_Static::SetCVal("write.step.unit", unit);
    // Set before the writers are created, because they take the unit from the session. The model
    // stays in millimetres and the lengths are converted on writing: 1000 becomes 1 in a file in
    // metres.
    Interface_Static::SetCVal("write.iges.unit", unit);
    STEPCAFControl_Writer step;
    // The result is collected instead of returned early, so the units are also reset after a
    // failure.
    bool ok = step.Transfer(document, STEPControl_AsIs) && step.Write(stepPath.c_str()) == IFSelect_RetDone;
    IGESCAFControl_Writer iges;
    ok = ok && iges.Transfer(document) && iges.Write(igesPath.c_str());
    Interface_Static::SetCVal("write.step.unit", "MM");
    Interface_Static::SetCVal("write.iges.unit", "MM");
    return ok;
}
