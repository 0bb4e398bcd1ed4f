#include "CadFixtures.h"

#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <IFSelect_ReturnStatus.hxx>
#include <IGESCAFControl_Writer.hxx>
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
#include <gp_Trsf.hxx>
#include <gp_Vec.hxx>

bool write_cad_assembly(const std::string& stepPath, const std::string& igesPath)
{
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_Printer));
    Handle(TDocStd_Document) document;
    XCAFApp_Application::GetApplication()->NewDocument("MDTV-XCAF", document);
    Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
    Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(document->Main());

    const TDF_Label assembly = shapes->NewShape();
    TDataStd_Name::Set(assembly, "Fixture");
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
        shapes->AddComponent(assembly, pin, TopLoc_Location(move));
    }
    shapes->UpdateAssemblies();

    STEPCAFControl_Writer step;
    step.SetColorMode(true);
    step.SetNameMode(true);
    if (!step.Transfer(document, STEPControl_AsIs) || step.Write(stepPath.c_str()) != IFSelect_RetDone)
        return false;
    IGESCAFControl_Writer iges;
    iges.SetColorMode(true);
    iges.SetNameMode(true);
    return iges.Transfer(document) && iges.Write(igesPath.c_str());
}
