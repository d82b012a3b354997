/*
 * Checks what an installation is asked to be made with, then writes parts of it: Quarnel.ini, the
 * tracking database, the working folders, the toolbar pictures, the help document and the file of
 * generated passwords. The checks write nothing and are meant to come before the writers. The
 * writers create files below the work folder of InstallPaths, while the connection string stored
 * in Quarnel.ini names the final folder. Two steps depend on order: the help document reads the
 * finished code-values database, and a tracking database on a server is written last. Refusals are
 * raised as InstallError with a message for the installer.
 */
#include "ShellInstallation.h"

#include "ControlDatabase.h"
#include "HelpDocument.h"
#include "IniFile.h"
#include "PasswordHash.h"
#include "PgSupport.h"
#include "ServerAccess.h"
#include "ServerTransport.h"
#include "QuarnelIni.h"
#include "Recordset.h"
#include "SetupCommand.h"
#include "SetupFiles.h"
#include "TrackingUpgrade.h"
#include "VbHelpers.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace quarnel::setup {

namespace fs = std::filesystem;

namespace {

// Quarnel reads every INI value into a buffer of 255 characters.
constexpr size_t kMaxIniValue = kIniBufferSize - 1;

// Hands the value back unchanged, so that the check can wrap an argument or stand alone for its
// exception. The length is counted in bytes, not letters.
std::string checkedIniValue(const std::string& s, const std::string& what)
{
    if (s.size() > kMaxIniValue)
        throw InstallError(what + " " + s + " is longer than the " + std::to_string(kMaxIniValue) +
                           " characters Quarnel.ini can hold; choose a shorter folder");
    return s;
}

// Every file and folder of the installation is named relative to it, so the
// folder can be moved or copied whole.
std::string relativeValue(const fs::path& relative) { return relative.generic_string(); }

// `whose` completes the message, and the limits in it come from the constants, so the text follows
// them if they change.
void checkPassword(const std::string& password, const std::string& whose)
{
    if (!passwordLengthAccepted(password))
        throw InstallError("the " + whose + " must have " + std::to_string(kMinPasswordLength) + " to " +
                           std::to_string(kMaxPasswordLength) + " characters");
}

// --- Toolbar pictures --------------------------------------------------

struct Rgb {
    uint8_t r, g, b;
};

// A square picture held row by row from the top, with x and y counted from 0. The shapes all paint
// through set(), which drops points outside the square, so a glyph may run over the edge. Later
// shapes cover earlier ones, which makes the drawing order part of each picture.
class Canvas {
public:
    // The canvas starts in the background colour that drawGlyph uses again to cut the corner off
    // the "new" page; change both together.
    explicit Canvas(int size) : size_(size), px_(static_cast<size_t>(size * size), Rgb{212, 208, 200}) {}
    void set(int x, int y, Rgb c)
    {
        if (x >= 0 && y >= 0 && x < size_ && y < size_)
            px_[static_cast<size_t>(y * size_ + x)] = c;
    }
    void fill(int x0, int y0, int x1, int y1, Rgb c)
    {
        // Both ends are painted, so equal coordinates give a line one pixel thick, and an end
        // below its start paints nothing.
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x)
                set(x, y, c);
    }
    void frame(int x0, int y0, int x1, int y1, Rgb c)
    {
        for (int x = x0; x <= x1; ++x) {
            set(x, y0, c);
            set(x, y1, c);
        }
        for (int y = y0; y <= y1; ++y) {
            set(x0, y, c);
            set(x1, y, c);
        }
    }
    void page(int x0, int y0, int x1, int y1)
    {
        fill(x0, y0, x1, y1, Rgb{255, 255, 255});
        frame(x0, y0, x1, y1, Rgb{64, 64, 64});
        // Lines of text on every third row, kept clear of the border: a page from row 2 to row 21
        // gets them on rows 5, 8, 11, 14 and 17.
        for (int y = y0 + 3; y < y1 - 1; y += 3)
            fill(x0 + 2, y, x1 - 2, y, Rgb{150, 150, 170});
    }
    void ring(int cx, int cy, int r, int width, Rgb c)
    {
        for (int y = cy - r; y <= cy + r; ++y)
            for (int x = cx - r; x <= cx + r; ++x) {
                // A pixel belongs to the ring when its distance from the centre is above r - width
                // and at most r: radius 6 and width 3 paint distances over 3 up to 6.
                const double d = std::hypot(x - cx, y - cy);
                if (d <= r && d > r - width)
                    set(x, y, c);
            }
    }
    void greyed()
    {
        for (Rgb& p : px_) {
            // The weighted brightness (0 to 255) is squeezed into 160 to 240, which leaves a pale
            // picture of low contrast. Black becomes 160, white 240, and the background 212, 208,
            // 200 has brightness 208 and becomes 225.
            const auto v = static_cast<uint8_t>(160 + (p.r * 30 + p.g * 59 + p.b * 11) / 100 * 80 / 255);
            p = Rgb{v, v, v};
        }
    }
    // Bottom-up rows of blue, green, red, each row padded to 4 bytes.
    std::string bmp() const
    {
        // Rounds the row up to a multiple of 4 bytes, as the BMP format demands: 24 pixels take 72
        // bytes as they are, 13 pixels take 39 and are padded to 40.
        const uint32_t rowBytes = static_cast<uint32_t>((size_ * 3 + 3) / 4 * 4);
        const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(size_);
        std::string out;
        // Numbers go out low byte first whatever the machine's own order is, as BMP requires; u32
        // writes its low half before its high half.
        const auto u16 = [&](uint32_t v) { out += static_cast<char>(v & 0xff); out += static_cast<char>(v >> 8 & 0xff); };
        const auto u32 = [&](uint32_t v) { u16(v & 0xffff); u16(v >> 16); };
        out += "BM";
        // The pixels start at byte 54, after a file header of 14 bytes and an information header
        // of 40. A picture of 24 by 24 has 1728 bytes of pixels and so a file size of 1782.
        u32(54 + imageBytes);
        u32(0);
        u32(54);
        u32(40);
        u32(static_cast<uint32_t>(size_));
        // A positive height tells readers that the bottom row comes first, which the loop below
        // must match.
        u32(static_cast<uint32_t>(size_));
        // One plane of 24 bits per pixel; the zero that follows means uncompressed, so no colour
        // table is needed.
        u16(1);
        u16(24);
        u32(0);
        u32(imageBytes);
        u32(2835);
        u32(2835);
        u32(0);
        u32(0);
        for (int y = size_ - 1; y >= 0; --y) {
            std::string row;
            for (int x = 0; x < size_; ++x) {
                const Rgb& p = px_[static_cast<size_t>(y * size_ + x)];
                row += static_cast<char>(p.b);
                row += static_cast<char>(p.g);
                row += static_cast<char>(p.r);
            }
            row.resize(rowBytes, '\0');
            out += row;
        }
        return out;
    }

private:
    int size_;
    std::vector<Rgb> px_;
};

// Each picture drawn on a 24-pixel grid and scaled to the size asked for.
void drawGlyph(Canvas& c, const std::string& base, int s)
{
    // Integer division rounds down, so neighbouring grid lines may fall together at small sizes:
    // at size 12, 5 becomes 2 and 21 becomes 10.
    const auto u = [s](int v) { return v * s / 24; };
    if (base == "new") {
        c.page(u(5), u(2), u(18), u(21));
        // Cuts the top right corner off the page just drawn, then draws the two dark edges of the
        // cut; the green plus sign comes last, over the page.
        c.fill(u(14), u(2), u(18), u(6), Rgb{212, 208, 200});
        c.fill(u(14), u(6), u(18), u(6), Rgb{64, 64, 64});
        c.fill(u(14), u(2), u(14), u(6), Rgb{64, 64, 64});
        c.fill(u(15), u(14), u(21), u(16), Rgb{0, 128, 0});
        c.fill(u(17), u(12), u(19), u(18), Rgb{0, 128, 0});
    } else if (base == "Open") {
        c.fill(u(2), u(6), u(10), u(8), Rgb{200, 160, 40});
        c.fill(u(2), u(8), u(21), u(19), Rgb{240, 200, 70});
        c.frame(u(2), u(8), u(21), u(19), Rgb{120, 90, 20});
    } else if (base == "Group") {
        // From the back page to the front one, each covering part of the one before.
        c.page(u(10), u(2), u(21), u(15));
        c.page(u(6), u(5), u(17), u(18));
        c.page(u(2), u(8), u(13), u(21));
    } else if (base == "explorer") {
        c.page(u(3), u(2), u(15), u(19));
        // The added 1 keeps the ring visible at sizes where u(2) rounds down to 0.
        c.ring(u(14), u(12), u(6), u(2) + 1, Rgb{0, 0, 128});
        // The handle is a diagonal of blocks two pixels wide. At size 24 the last block reaches
        // column 24, just outside the canvas, and set() drops that column.
        for (int i = 0; i < u(6); ++i)
            c.fill(u(18) + i, u(16) + i, u(19) + i, u(17) + i, Rgb{0, 0, 128});
    } else if (base == "up" || base == "dn") {
        // The field grid's sort marks: a dark triangle pointing up or down.
        for (int row = u(6); row <= u(18); ++row) {
            // The half width grows by one every two rows. At size 12 the "up" mark spans rows 3 to
            // 9 with half widths 0, 0, 1, 1, 2, 2, 3, so its base is 7 pixels wide; "dn" runs the
            // other way.
            const int half = (base == "up" ? row - u(6) : u(18) - row) / 2;
            c.fill(u(12) - half, row, u(12) + half, row, Rgb{64, 64, 64});
        }
    } else {   // editsconfig: a page with a check mark
        // Any name not matched above ends here too, so a new picture needs a branch of its own.
        c.page(u(4), u(2), u(19), u(21));
        for (int i = 0; i <= u(4); ++i)
            c.fill(u(6) + i, u(12) + i, u(7) + i, u(13) + i, Rgb{0, 140, 0});
        // The long stroke starts where the short one ended, at (10, 16) on the grid, and rises to
        // the right.
        for (int i = 0; i <= u(8); ++i)
            c.fill(u(10) + i, u(16) - i, u(11) + i, u(17) - i, Rgb{0, 140, 0});
    }
}

} // namespace

// Pairs each INI key with its folder. writeQuarnelIni and makeWorkingFolders both go through this
// one table, so a folder named in Quarnel.ini is also one that gets made. The list is built at the
// first call and lives until the program ends, so the reference stays valid.
const std::vector<WorkingFolder>& workingFolders()
{
    static const std::vector<WorkingFolder> folders = {
        {inikeys::InProcessAbstracts.key, "InProcess"},
        {inikeys::QuarnedAbstracts.key, "Released"},
        {inikeys::RawAbstracts.key, "Raw"},
        {inikeys::Reports.key, "Reports"},
        {inikeys::AcceptedBundleFolder.key, "Bundles/Accepted"},
        {inikeys::RejectedBundleFolder.key, "Bundles/Rejected"},
        {inikeys::RejectedAbsFolder.key, "RejectedAbstracts"},
        {inikeys::ArchiveBundleFolder.key, "Bundles/Archive"},
    };
    return folders;
}

// Each picture is followed by its twin with a 1 at the end of the name, which toolbarPicture draws
// greyed. The sort marks are not listed here; writeToolbarPictures adds them.
const std::vector<std::string>& toolbarPictureNames()
{
    static const std::vector<std::string> names = {
        "new.bmp",      "new1.bmp",      "Open.bmp",        "Open1.bmp",        "Group.bmp",
        "Group1.bmp",   "explorer.bmp",  "explorer1.bmp",   "editsconfig.bmp",  "editsconfig1.bmp",
    };
    return names;
}

// Makes the parent folders as needed, then creates the file and writes it in one call. An existing
// file is an error, never overwritten.
void writeNewFile(const fs::path& file, std::string_view bytes, unsigned mode)
{
    fs::create_directories(file.parent_path());
    // O_EXCL makes creation fail where the name is taken, even by a link. The mode applies from
    // the moment of creation (less the umask), so a file asked for with 0600 is at no time open to
    // others.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, static_cast<mode_t>(mode));
    if (fd < 0)
        throw InstallError("cannot create " + file.string() + ": " + std::strerror(errno));
    // Fewer bytes written than asked, as can happen on a full disk, counts as a failure too.
    const bool ok = ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    ::close(fd);
    if (!ok)
        throw InstallError("cannot write " + file.string());
}

// Touches neither disk nor server, so it can run before anything is made.
void checkPasswords(const InstallOptions& options)
{
    if (options.joinTrackingServer)
        return;   // no password is given or made: the server's apply
    checkPassword(options.adminPassword, "administrator password");
    checkPassword(options.demoUserPassword, "demo user's password");
    if (!isUserId(options.demoUserId))
        throw InstallError("the demo user id must be three letters or digits");
}

// Collects the values in memory and saves them once, into the work folder. Paths are stored
// relative to the installation; the connection string of its own tracking database is the
// exception.
void writeQuarnelIni(const InstallPaths& p)
{
    using namespace inikeys;
    IniFile ini;
    ini.setValue(ControlDb.section, ControlDb.key, relativeValue(kControlDb));
    ini.setValue(CatvalsDb.section, CatvalsDb.key, relativeValue(kCatvalsDb));
    ini.setValue(QuarnDbPath.section, QuarnDbPath.key, relativeValue(kEditsDb));
    // This string holds a full path, built from the final folder because the work folder's name is
    // gone after the rename. Its length grows with the folder chosen, hence the check on this
    // value.
    ini.setValue(TrackingDbConnectionString.section, TrackingDbConnectionString.key,
                 checkedIniValue(p.options.trackingServer.empty() ? connectionStringFor(p.finalPath(kTrackingDb))
                                                                  : p.options.trackingServer,
                                 "the tracking database's connection string"));
    ini.setValue(Bitmaps.section, Bitmaps.key, relativeValue(kBitmapsFolder));
    ini.setValue(Help.section, Help.key, relativeValue(kHelpFile));
    for (const WorkingFolder& f : workingFolders())
        ini.setValue("SystemDefaultDirs", f.key, relativeValue(f.folder));
    ini.save(p.workPath(kIniFile));
}

namespace {

// Stores the user id in capitals ("dem" becomes "DEM") and both passwords as hashes. It opens no
// transaction itself: its callers hold one, so that the user and the administrator password arrive
// together.
void writeUsers(Connection& db, const InstallOptions& options)
{
    // The seed holds no user and no password: the ones given are the only ones.
    db.execute("INSERT INTO UserPassword (userid, username, userpassword) VALUES (?, ?, ?)",
               {Variant(vb::UCase(options.demoUserId)), Variant(options.demoUserName),
                Variant(hashPassword(options.demoUserPassword))});
    db.execute("INSERT INTO AdminPass (AdminPass) VALUES (?)", {Variant(hashPassword(options.adminPassword))});
}

// One of the two tables is enough, so that a database holding only part of a tracking database is
// not taken for an empty one.
bool holdsTrackingDatabase(Connection& db) { return db.tableName("BundleID") || db.tableName("Abstract_Registration"); }

const char* const kServerHoldsOne = "the server database already holds a tracking database; it is left as it is";

// The schema of a server database that holds tables and none of a tracking
// database: another program's, which no installation writes into or joins.
std::string anotherProgramsDatabase(const pg::SchemaAccess& access)
{
    return "it has " + std::to_string(access.tables) + (access.tables == 1 ? " table" : " tables") + " in the schema " +
           access.schema + ", and no table of a tracking database, so it is another program's database";
}

} // namespace

// Does nothing without a receiver for the warnings, or when serverTransport has no answer for this
// connection.
void warnOfServerConnection(Connection& db, const std::string& connectionString, const Warn& warn)
{
    if (!warn)
        return;
    if (const std::optional<ServerTransport> t = serverTransport(db))
        for (const std::string& warning : serverConnectionWarnings(*t, connectionString, "the connection string"))
            warn(warning);
}

// Tells two cases apart: a new tracking database needs a server database without one and without
// another program's tables, while joining needs a complete one the role may use. Faults in the
// connection string are found before the server is contacted. Nothing is written in either case.
void checkTrackingServer(const InstallOptions& options)
{
    if (options.trackingServer.empty())
        return;
    if (!pg::namesServer(options.trackingServer))
        throw InstallError("the tracking server's connection string must name Provider=PostgreSQL");
    pg::libpqParameters(options.trackingServer);   // refuses a password and unknown keys
    // Called for its exception alone; the returned string is not needed.
    checkedIniValue(options.trackingServer, "the tracking database's connection string");
    // The server is reached now, so that a missing password line or a
    // wrong name is said before anything is made.
    auto db = Connection::create();
    db->open(options.trackingServer, "", "");
    // The warnings come before the refusals below, so the installer hears them even when the
    // database is then refused.
    warnOfServerConnection(*db, options.trackingServer, options.warn);
    const pg::SchemaAccess access = pg::schemaAccess(*db);
    if (!options.joinTrackingServer) {
        if (holdsTrackingDatabase(*db))
            throw InstallError(std::string(kServerHoldsOne) +
                               (access.madeByEarlierVersion()
                                    ? " (an earlier version of Quarnel made it: its owner brings it up to this "
                                      "version with " + setupTool() + " --upgrade-tracking-server, then the "
                                      "installation joins it with --join-tracking-server)"
                                    : ""));
        if (access.holdsAnotherProgramsTables())
            throw InstallError("the server database " + access.database + " is not for a tracking database: " +
                               anotherProgramsDatabase(access) + "; name an empty server database (Database), made "
                               "for the tracking database");
        return;
    }
    // A workstation joins a tracking database another installation wrote,
    // with a role that may use its tables; one an earlier version wrote is
    // upgraded first (which gives the role its rights too).
    if (access.madeByEarlierVersion())
        throw InstallError(pg::earlierVersionText(access, options.trackingServer));
    // Comes after the test for an earlier version, since the upgrade asked for there also settles
    // the rights.
    if (access.lacksRights())
        throw InstallError(pg::refusedTablesText(access, "Join with a role that has them (User ID)."));
    if (access.tables == 0)
        throw InstallError("the server database " + access.database +
                           " holds no tracking database to join (it has no tables); make the first installation "
                           "with --tracking-server, then join it");
    if (access.holdsAnotherProgramsTables())
        throw InstallError("the server database " + access.database + " holds no tracking database to join: " +
                           anotherProgramsDatabase(access) +
                           "; name the server database that holds the tracking database (Database)");
    // Stricter than holdsTrackingDatabase, which is content with one table: all four must be
    // there, and the first one missing is named.
    for (const char* table : {"BundleID", "AbsRefID", "UserPassword", "AdminPass"})
        if (!db->tableName(table))
            throw InstallError("the server database " + access.database +
                               " holds no complete tracking database to join (no table " + std::string(table) +
                               "); put it back from its backup (pg_dump), or name the database that holds it");
}

// Does nothing for an installation with its own SQLite file or one that joins, since a joined
// database is already filled.
void writeServerTrackingDatabase(const InstallPaths& p)
{
    if (p.options.trackingServer.empty() || p.options.joinTrackingServer)
        return;
    auto db = Connection::create();
    db->open(p.options.trackingServer, "", "");
    // Asked again although checkTrackingServer did, because another installation may have written
    // its database in the meantime.
    if (holdsTrackingDatabase(*db))
        throw InstallError(kServerHoldsOne);
    // Schema, seed and users in one transaction: the server database receives
    // all of it or nothing.
    Transaction t(*db);
    db->executeScript(kServerNocase);
    db->executeScript(std::string(embedded::trackingSchema()) + "\n" + std::string(embedded::trackingSeed()));
    writeUsers(*db, p.options);
    t.commit();
    db->close();
}

// Creates the SQLite file with schema and seed, then adds the users through a second connection.
// It opens the file by its work path, as the final path that Quarnel.ini names does not exist yet.
void writeTrackingDatabase(const InstallPaths& p)
{
    if (!p.options.trackingServer.empty())
        return;   // written on the server, last of all (writeServerTrackingDatabase)
    createDatabase(p.workPath(kTrackingDb),
                   std::string(embedded::trackingSchema()) + "\n" + std::string(embedded::trackingSeed()));
    auto db = Connection::create();
    db->open(connectionStringFor(p.workPath(kTrackingDb)), "", "");
    Transaction t(*db);
    writeUsers(*db, p.options);
    t.commit();
    db->close();
}

void makeWorkingFolders(const InstallPaths& p)
{
    // create_directories also makes the parents, such as Bundles for Bundles/Accepted, and accepts
    // a folder that is already there.
    for (const WorkingFolder& f : workingFolders())
        fs::create_directories(p.workPath(f.folder));
}

// Works from the name alone: "Open1.bmp" loses its extension, the final 1 marks it as greyed, and
// the glyph "Open" is drawn.
std::string toolbarPicture(const std::string& name, int size)
{
    std::string base = fs::path(name).stem().string();
    // The test for an empty name must come first, as back() may not be called on an empty string.
    const bool refused = !base.empty() && base.back() == '1';
    if (refused)
        base.pop_back();
    Canvas c(size);
    drawGlyph(c, base, size);
    // Greyed last, because it recolours the finished pixels, background included.
    if (refused)
        c.greyed();
    return c.bmp();
}

void writeToolbarPictures(const InstallPaths& p)
{
    for (const std::string& name : toolbarPictureNames())
        writeNewFile(p.workPath(kBitmapsFolder / name), toolbarPicture(name));
    // The sort marks are drawn at 12 pixels, and no greyed twins are made of them.
    for (const char* name : {"up.bmp", "dn.bmp"})
        writeNewFile(p.workPath(kBitmapsFolder / name), toolbarPicture(name, 12));
}

// After the code-values database: the help ids of its look-up tables get
// topics of their own.
void writeHelpDocument(const InstallPaths& p)
{
    auto codeValues = Connection::create();
    codeValues->open(connectionStringFor(p.workPath(kCatvalsDb)), "", "");
    const std::vector<CodeHelp> codeHelp = ReadCodeHelp(*codeValues);
    // The look-up texts are already in memory, so the database is closed before the document is
    // put together.
    codeValues->close();
    writeNewFile(p.workPath(kHelpFile),
                 MakeHelpDocument(embedded::helpDocument(), FieldDescription::version10(), codeHelp));
}

// Each password is judged by its own flag: with only the administrator's generated, the file holds
// that one and says nothing of the user's. With neither generated, no file is made.
void writePasswordsFile(const InstallPaths& p)
{
    const InstallOptions& o = p.options;
    if (!o.adminPasswordGenerated && !o.demoUserPasswordGenerated)
        return;
    std::string text = "Passwords of this Quarnel installation, generated at random.\n";
    if (o.adminPasswordGenerated)
        text += "Administrator password: " + o.adminPassword + "\n";
    if (o.demoUserPasswordGenerated)
        text += "Password of user " + o.demoUserId + ": " + o.demoUserPassword + "\n";
    writeNewFile(p.workPath(kPasswordsFile), text, 0600);
}

// The two "generated" flags stay false, so writePasswordsFile writes nothing for these options
// unless the caller sets them. The user id and name keep their defaults.
InstallOptions randomPasswords()
{
    InstallOptions o;
    o.adminPassword = randomPassword(7);
    o.demoUserPassword = randomPassword(7);
    return o;
}

} // namespace quarnel::setup
