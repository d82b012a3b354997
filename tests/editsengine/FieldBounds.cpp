/*
 * Walks the field table and adds a report line for each used field with a value pointer whose
 * bytes leave its layout's buffer.
 */
#include "FieldBounds.h"

#include "FieldTable.h"
#include "RecordLayouts.h"

namespace ketrel::test {

std::string fieldsOutsideTheirRecords()
{
    std::string report;
    for (int32_t i = 0; i < KZi_FieldCount(); ++i) {
        const KZi_Field* f = KZi_FieldAt(i);
        if (f->isFree() || f->value == nullptr)
            continue;
        const KZi_Layout* layout = KZi_BoundLayoutById(f->layoutId);
        // The end is exclusive: at offset 96 of a 100-byte record, length 4 fits and 5 does not. A
        // missing layout or buffer counts as outside.
        const bool inside = layout && layout->buffer && f->length >= 0 && f->value >= layout->buffer &&
                            f->value + f->length <= layout->buffer + layout->bufferLength;
        if (!inside)
            report += "field " + std::to_string(i) + " (LocalNum " + std::to_string(f->localNum) + ", columns " +
                      std::to_string(f->start) + " to " + std::to_string(f->start + f->length - 1) +
                      ") lies outside the record of layout " + std::to_string(f->layoutId) + "\n";
    }
    return report;
}

} // namespace ketrel::test
