#pragma once

namespace quarnel::shell {

// What the main window asks of the editor window it holds: frmMain, or
// PlaceholderEditor when the services make none. The editor window
// implements it; the main window never looks the editor's controls up.
class EditorFrameView {
public:
    virtual ~EditorFrameView() = default;
    // An abstract is open: the navigation frame frameNavigation is shown.
    virtual bool abstractOpen() const = 0;
    // The section list cmbSection is not hidden.
    virtual bool sectionListShown() const = 0;
};

} // namespace quarnel::shell
