#pragma once

#include "Collection.h"
#include "ErrorField.h"

#include <cstdint>
#include <memory>
#include <string>

namespace quarnel::edits {

// One message of an edit run. After a run the texts are padded with blanks
// to the widths the program's tables were made for: EditName 51, ErrMsg 255;
// MsgType is "Error:   ", "Warning: " or "Message: ", or the engine's own
// type letter padded to two characters when it is none of E, W, M.
class EditError {
public:
    const std::string& EditName() const { return editName_; }
    void setEditName(const std::string& v) { editName_ = v; }
    int32_t EditIndex() const { return editIndex_; }
    void setEditIndex(int32_t v) { editIndex_ = v; }
    int32_t EditSetHnd() const { return editSetHnd_; }
    void setEditSetHnd(int32_t v) { editSetHnd_ = v; }
    const std::string& MsgType() const { return msgType_; }
    void setMsgType(const std::string& v) { msgType_ = v; }
    const std::string& ErrMsg() const { return errMsg_; }
    void setErrMsg(const std::string& v) { errMsg_ = v; }
    const std::shared_ptr<Collection<ErrorField>>& Fields() const { return fields_; }
    void setFields(std::shared_ptr<Collection<ErrorField>> v) { fields_ = std::move(v); }
    int32_t FieldCount() const { return fieldCount_; }
    void setFieldCount(int32_t v) { fieldCount_ = v; }

private:
    std::string editName_;
    int32_t editIndex_ = 0;
    int32_t editSetHnd_ = 0;
    std::string msgType_;
    std::string errMsg_;
    std::shared_ptr<Collection<ErrorField>> fields_;
    int32_t fieldCount_ = 0;
};

using EditErrors = Collection<EditError>;

} // namespace quarnel::edits
