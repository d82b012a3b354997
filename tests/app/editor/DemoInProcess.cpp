// editor-demo-inprocess INI USER: places the demo bundle (layout version 10,
// AbsRefIDs from 1001) in USER's in-process store of the installation, as
// intake would leave it, so that Resume In-Process opens it in the editor.
// The user's in-process database is made from the template when missing,
// through the same steps as a login.
#include "AppSession.h"
#include "ComError.h"
#include "DefaultShellServices.h"
#include "EditorTestSupport.h"
#include "InitDbs.h"
#include "Login.h"
#include "QuarnelIni.h"

#include <cstdio>
#include <exception>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: editor-demo-inprocess INI USER\n");
        return 2;
    }
    try {
        quarnel::shell::AppSession s;
        quarnel::shell::DefaultShellServices services;
        s.services = &services;
        s.gIniFile = argv[1];
        s.gAppPath = quarnel::programFolderFor(s.gIniFile);
        quarnel::shell::InitDbs(s, services.stagingLibrary(), services.conversionLibrary());
        quarnel::shell::CompleteLogin(s, argv[2]);
        const auto records = quarnel::editor::test::placeDemoBundle(s);
        std::printf("%zu demo abstracts placed in the in-process store of %s\n", records.size(), argv[2]);
        return 0;
    } catch (const quarnel::ComError& e) {
        std::fprintf(stderr, "editor-demo-inprocess: %s\n", e.description().c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "editor-demo-inprocess: %s\n", e.what());
    }
    return 1;
}
