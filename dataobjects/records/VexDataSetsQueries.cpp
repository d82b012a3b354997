// VexDataSets: the thread's shared table recordsets, generic queries, field
// values from XML and the library's folder.
#include "VexDataSets.h"

#include "ComError.h"
#include "ConnectionRegistry.h"
#include "RecordsetArrays.h"
#include "VbHelpers.h"

#include <expat.h>

#include <dlfcn.h>

#include <filesystem>
#include <memory>

namespace quarnel {

namespace {

// Replaces the array and fills slots 1 to n. With base Patients and n = 3 the tables are Patients,
// Patients_2 and Patients_3; the first carries no number.
void openTables(std::optional<RecordsetArrays::Array>& array, const char* base, int16_t n, bool clientCursor)
{
    array = RecordsetArrays::dimensioned(n);
    auto conn = connectionRegistry().slot(ConnectionRegistry::Registry);
    for (int16_t k = 1; k <= n; ++k) {
        auto rs = Recordset::create();
        rs->setActiveConnection(conn);
        // The cursor location has to be chosen while the recordset is still closed.
        if (clientCursor)
            rs->setCursorLocation(adUseClient);
        // The source is a bare table name, which adCmdTableDirect requires. The connection
        // argument is null because the active connection was set above.
        rs->open(k == 1 ? std::string(base) : std::string(base) + "_" + std::to_string(k), nullptr, adOpenDynamic,
                 adLockPessimistic, adCmdTableDirect);
        (*array)[static_cast<size_t>(k)] = rs;
    }
}

void closeTables(std::optional<RecordsetArrays::Array>& array, int16_t n)
{
    // Nothing was ever opened on this thread, so closing is a no-op rather than an error.
    if (!array)
        return;
    for (int16_t k = 1; k <= n; ++k) {
        // An empty slot is filled with a new, closed recordset here and then passed over. An n
        // beyond the array raises the subscript error.
        const auto& rs = RecordsetArrays::slot(*array, k);
        if (rs->state() == adStateOpen) {
            // A pending edit is dropped first, because ADO refuses to close a recordset in the
            // middle of an edit.
            rs->cancelUpdate();
            rs->close();
        }
    }
}

// A small element tree of the XML text: enough for the record form.
struct XmlElement {
    std::string name;
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::unique_ptr<XmlElement>> children;
    // Does not own: the parent owns this element through its children list. Null marks the root.
    XmlElement* parent = nullptr;

    const std::string* attribute(const std::string& n) const
    {
        for (const auto& [key, value] : attributes)
            if (key == n)
                return &value;
        return nullptr;
    }
};

// The state the expat handlers share through the user data pointer. current is the innermost
// element still open, and refused is non-empty only when onDoctype stopped the parse.
struct XmlTree {
    std::unique_ptr<XmlElement> root;
    XmlElement* current = nullptr;
    std::string refused;
    XML_Parser parser = nullptr;
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** atts)
{
    auto* tree = static_cast<XmlTree*>(data);
    auto element = std::make_unique<XmlElement>();
    element->name = name;
    // Expat passes names and values alternately and ends the list with a null pointer, hence the
    // step of two.
    for (size_t i = 0; atts[i]; i += 2)
        element->attributes.emplace_back(atts[i], atts[i + 1]);
    element->parent = tree->current;
    // The plain pointer is taken before the move, since element is empty afterwards.
    XmlElement* raw = element.get();
    if (tree->current)
        tree->current->children.push_back(std::move(element));
    else
        tree->root = std::move(element);
    tree->current = raw;
}

void XMLCALL onEnd(void* data, const XML_Char*)
{
    auto* tree = static_cast<XmlTree*>(data);
    // Closing the root sets current back to null. Expat reports a second root as an error, so the
    // tree is not replaced.
    tree->current = tree->current->parent;
}

// Documents with a DTD are refused: no entity is ever defined or expanded
// beyond the five predefined ones.
void XMLCALL onDoctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int)
{
    auto* tree = static_cast<XmlTree*>(data);
    tree->refused = "a document type declaration is not accepted";
    // XML_FALSE makes the stop final: XML_Parse returns an error, and the text in refused tells it
    // apart from a syntax error.
    XML_StopParser(tree->parser, XML_FALSE);
}

[[noreturn]] void xmlError(const std::string& what)
{
    throw ComError(vb::ErrInvalidCall, "VexObjects.VexDatasets.GetAbstractXML", what);
}

// Accepts null, so calls can be nested without a check at each level.
XmlElement* firstChild(XmlElement* e) { return e && !e->children.empty() ? e->children.front().get() : nullptr; }

} // namespace

void VexDataSets::OpenGlobalRecordsets()
{
    NAACCRLayout& layout = currentLayout();
    RecordsetArrays& arrays = recordsetArrays();
    // The three arrays are renewed before the first open, so if an open throws, the families not
    // yet reached hold no recordsets from an earlier call.
    arrays.abstracts = RecordsetArrays::dimensioned(layout.AbsTableCnt());
    arrays.medicalSum = RecordsetArrays::dimensioned(layout.MedTableCnt());
    arrays.patients = RecordsetArrays::dimensioned(layout.PatTableCnt());
    openTables(arrays.abstracts, "ABSTRACTS", layout.AbsTableCnt(), true);
    openTables(arrays.patients, "Patients", layout.PatTableCnt(), false);
    openTables(arrays.medicalSum, "MedicalSum", layout.MedTableCnt(), false);
}

void VexDataSets::CloseGlobalRecordsets()
{
    // The table counts come from the current layout and must match those used when the tables were
    // opened.
    NAACCRLayout& layout = currentLayout();
    RecordsetArrays& arrays = recordsetArrays();
    closeTables(arrays.abstracts, layout.AbsTableCnt());
    closeTables(arrays.patients, layout.PatTableCnt());
    closeTables(arrays.medicalSum, layout.MedTableCnt());
}

std::shared_ptr<Recordset> VexDataSets::GetRecordset(const std::string& strSQL, const Variant& iCursorType,
                                                     const Variant& iLockType)
{
    auto rs = Recordset::create();
    rs->open(strSQL, connectionRegistry().slot(ConnectionRegistry::Registry), vb::CLng(iCursorType),
             vb::CLng(iLockType), adCmdUnspecified);
    return rs;
}

std::shared_ptr<NAACCRLayout> VexDataSets::GetAbstractXML(const std::string& strXML)
{
    NAACCRLayout& layout = currentLayout();
    XmlTree tree;
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(XML_ParserCreate(nullptr),
                                                                                     &XML_ParserFree);
    if (!parser)
        xmlError("The XML parser could not be created.");
    tree.parser = parser.get();
    XML_SetUserData(parser.get(), &tree);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetStartDoctypeDeclHandler(parser.get(), onDoctype);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    if (XML_Parse(parser.get(), strXML.data(), static_cast<int>(strXML.size()), XML_TRUE) != XML_STATUS_OK) {
        if (!tree.refused.empty())
            xmlError("The XML text is refused: " + tree.refused + ".");
        xmlError(std::string("The XML text is not well-formed: ") + XML_ErrorString(XML_GetErrorCode(parser.get())) +
                 " at line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ".");
    }
    // The fields are the children of the root's first child. Element names are not checked, and
    // further records under the root are ignored.
    XmlElement* fields = firstChild(firstChild(tree.root.get()));
    if (!fields)
        xmlError("The XML text holds no record with fields.");
    for (const auto& field : fields->children) {
        const std::string* index = field->attribute("Index");
        const std::string* value = field->attribute("Value");
        if (!index || !value)
            xmlError("A field element of the XML text lacks its Index or Value attribute.");
        // Values go straight into this object's current layout, so the fields before a faulty
        // element keep their new values when an error is thrown.
        layout.setfieldvalue(vb::CInt(Variant(*index)), *value);
    }
    return layout_;
}

std::string VexDataSets::AppPath() const
{
    Dl_info info{};
    // The address of a function of this library makes dladdr report the file that contains it,
    // which is the shared library and not the program that loaded it. If that fails the result is
    // empty.
    if (dladdr(reinterpret_cast<void*>(&recordsetArrays), &info) == 0 || !info.dli_fname)
        return {};
    // The reported name may be relative; it is then resolved against the working directory at the
    // time of the call.
    std::filesystem::path folder = std::filesystem::absolute(info.dli_fname).parent_path();
    return folder.string();
}

} // namespace quarnel
