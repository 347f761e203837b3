#pragma once
// CParamBridge ("ui:param-bridge"): the editor's mirror of one audio parameter. It
// listens to the parameter named by its attribute "param" through the editor's audio
// interface client, keeps the parameter's information and the values of every group,
// raises "param-change" for the UI parameters bound to it (UI/Parameters/CUIParam.h), and
// turns every change made in the editor into "change-param", "reset-param" and undo
// commands to the audio side.
//
// Markup:
//   "param"             the audio parameter's full name; handled whenever it changes:
//                       unlistens the old one (its information dropped), listens to the
//                       new one (none for an empty name)
//   "interface-client"  the path of the CAudioInterfaceClient; required
//   "reset"             event: "group" (0), "element" (0), "undo-id" (-1),
//                       "do-create-undo" (false), "use-first-element" (false)
//   "param-change"      raised: "group", "element-offset", "element-count",
//                       "is-replacing" after values were applied to the mirror
//
// Shape and reading. Group arguments are taken as 0 for a single-group parameter. The
// values of element e in group g are the group's held values when g and e lie within
// what is held, else element e's defaults (the defaults of element 0 beyond the default
// elements) - CAudioParamStorage's reading rule; a negative group reads the defaults.
// Without information every reader gives its neutral result (0.0, 0.5 for the normalised
// default, empty text, 0 elements) and every changing operation sends nothing.
//
// Undo. A gesture's entry is opened by createUndo (removing an entry the bridge still
// holds) and submitted by submitUndo; an undo group makes the bridge record under its
// entry with setUndoId. changed() tells whether a change was sent since the entry was
// opened or taken over.
//
// Threads: the UI thread for everything. The audio side runs the commands at once in the
// calling thread; its notifications reach the bridge through the client on the UI
// thread. No lock of its own.

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioParamStorage.h"
#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Other/CParamInterfaceClient.h"
#include "UI/Parameters/CUIParamValue.h"

#include <cstdint>

namespace zek {

class CAudioParamConverter;
class CAudioParamInfo;
class CClassInfo;
class CDataBuffer;
class CErrorList;
class CInputStream;
struct CAudioParamChange;

class CParamBridge : public CObject, public CParamInterfaceParamListener
{
public:
    // The "param-change" event and its arguments.
    static constexpr const char* kParamChange = "param-change";
    // A change of every group.
    static constexpr int32_t kAllGroups = 9999;

    CParamBridge() noexcept;
    // Frees the information and the values; sends nothing (uninit does).
    ~CParamBridge() override;

    static CObject* create();
    // "release-child-bridged", the attribute "param" (attrParam) and the event "reset"
    // (onReset), each error framed with this class's header path.
    static void registerClass(CClassInfo* classInfo);

    // CObject::init, then binds the interface client to "interface-client" (required).
    [[nodiscard]] CErrorList* init() override;
    // With the client resolved: "unlisten-param" when listening, "remove-undo-data" when
    // an entry is held; then CObject::uninit.
    void uninit() override;

    // ---- markup handlers ------------------------------------------------------------------

    [[nodiscard]] virtual CErrorList* attrParam(CVariant& value);
    [[nodiscard]] virtual CErrorList* onReset(CVariantMap& arguments);

    // ---- notifications (the interface client, UI thread) -----------------------------------

    // An i32 flag; 0 drops the information and clears the values, otherwise the
    // information is read into the record (made when absent). A flag that cannot be read
    // fails leaving the information as it was; information that cannot be read is dropped.
    [[nodiscard]] virtual CErrorList* updateParamInfo(CInputStream& stream);
    // Applied to the values when the information is held and the change has its shape,
    // then "param-change" (listeners' errors printed and dropped); otherwise ignored.
    virtual void updateParam(const CAudioParamChange& change);

    [[nodiscard]] CErrorList* onUpdateParamInfo(CInputStream& stream) override { return updateParamInfo(stream); }
    void onUpdateParam(const CAudioParamChange& change) override { updateParam(change); }

    // ---- reading ------------------------------------------------------------------------------

    bool hasInfo() const { return mInfo != nullptr; }
    const CAudioParamInfo* info() const { return mInfo; }
    const CAudioParamStorage& values() const { return mValues; }
    int32_t listenerId() const { return mListenerId; }
    int32_t undoId() const { return mUndoId; }
    bool changed() const { return mChanged; }
    bool isSingleGroup() const;
    // Values per element; 0 without information.
    int32_t elementSize() const;
    // The name undo titles begin with: the visual name, else the full name.
    CString titleName() const;
    // The resolved interface client, or null (reported when required).
    CAudioInterfaceClient* client();

    // Elements held for the group; 0 for a negative group or one beyond those held.
    int32_t getElementCount(int32_t group) const;
    // The element's plain values (CUIParamValue's four slots at most); returns the
    // element size (0 without information).
    int32_t getElementValues(int32_t group, int32_t element, double* out) const;
    // The same, each normalised by the converter of its value index.
    int32_t getElementNormValues(int32_t group, int32_t element, double* out) const;
    double getDefaultValue(int32_t element, int32_t valueIndex) const;
    double getDefaultNormValue(int32_t element, int32_t valueIndex) const;
    // Empty when the value index is not below the element size.
    void getValueText(int32_t group, int32_t element, int32_t valueIndex, CString& out, int32_t textMode) const;
    // The raw item the element's value names; the empty item when there is none.
    const CDataBuffer& getElementData(int32_t group, int32_t element, int32_t valueIndex) const;

    double normToPlain(int32_t valueIndex, double norm) const;
    double plainToNorm(int32_t valueIndex, double plain) const;
    double normToDisplay(int32_t valueIndex, double norm) const;
    double displayToNorm(int32_t valueIndex, double display) const;
    // A text mode below 1 is passed as 0.
    void normToText(CString& out, int32_t valueIndex, int32_t textMode, double norm) const;
    void valueToText(CString& out, int32_t valueIndex, int32_t textMode, double plain) const;
    double textToPlain(const CString& text, int32_t valueIndex) const;

    // ---- changing (each ends in sendValues) ---------------------------------------------------

    // Both take one element in CUIParamValue's four slots: nothing is sent for a
    // parameter whose elements hold more values.
    void setElementValues(int32_t group, int32_t element, const double* plain);
    // Each value clamped to 0..1 and made plain.
    void setElementNormValues(int32_t group, int32_t element, const double* norm);
    void setNormValues(int32_t group, int32_t first, int32_t count, const CUIParamValue* values, bool isReplacing);
    // A float value parsed by the converter (nothing when it does not parse), or a new
    // string item; nothing for a raw parameter.
    void setValueText(int32_t group, int32_t element, int32_t valueIndex, const CString& text);
    // Whether setValueText with these arguments sends a change.
    bool acceptsValueText(int32_t group, int32_t element, int32_t valueIndex, const CString& text) const;
    // A new raw item; only for a raw parameter.
    void setRawData(int32_t group, int32_t element, int32_t valueIndex, const CDataBuffer& bytes);
    // The source group's elements as a replacing change of the target group.
    void copyGroup(int32_t source, int32_t target, int32_t undoId);

    // Sends one change record (group, first, count elements of plain values), filling a
    // hole before first with defaults and clamping each value into its range; with
    // applyLocally the mirror takes it at once, then the connector delivers what is
    // queued. Nothing without information, for a negative group or when a value is NaN
    // (refused like host input). items: the data items
    // the values name (null: the mirror's).
    void sendValues(int32_t group, int32_t first, int32_t count, const double* plain, bool isReplacing,
                    bool applyLocally, const CAudioParamData* items = nullptr);

    // ---- undo and reset ----------------------------------------------------------------------

    // groups: the groups the title names (null or empty: the group alone).
    void createUndo(int32_t group, bool mergeable, int32_t mergeKey, const CArray<int32_t>* groups, bool noUndo);
    void submitUndo();
    void setUndoId(int32_t id);
    // Group -1: every group.
    void resetWithUndo(int32_t group, int32_t element, int32_t undoId, bool doCreateUndo, bool useFirstElement);

private:
    // Group 0 for a single-group parameter.
    int32_t effectiveGroup(int32_t group) const;
    // What setValueText sends: false for nothing; plain: a float parameter's parsed value.
    bool readValueText(int32_t group, int32_t element, int32_t valueIndex, const CString& text, double& plain) const;
    // The values of an element (reading rule), null when there are none.
    const double* elementAt(int32_t group, int32_t element) const;
    // The default values of an element, null when there are none.
    const double* defaultsAt(int32_t element) const;
    const CAudioParamConverter* converterOf(int32_t valueIndex) const;
    // A changed element: its current values with one value replaced.
    void sendReplaced(int32_t group, int32_t element, int32_t valueIndex, double value,
                      const CAudioParamData* items = nullptr);
    // A new item (text, or bytes for raw data) for one value: the mirror's items with it
    // added, then sendReplaced.
    void sendNewItem(int32_t group, int32_t element, int32_t valueIndex, const CString* text,
                     const CDataBuffer* bytes);
    // The record of a change of this parameter's shape.
    CAudioParamChange makeChange(int32_t group, int32_t first, int32_t count, const double* values,
                                 bool isReplacing, const CAudioParamData* items);
    void dropInfo();

    int32_t mListenerId = -1;
    bool mChanged = false;
    CAudioParamInfo* mInfo = nullptr;  // owned
    CAudioParamStorage mValues;
    int32_t mUndoId = -1;
    CTarget<CAudioInterfaceClient*> mClient;
};

} // namespace zek
