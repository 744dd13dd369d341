/*
 * Writes facility folders, either by copying an existing one or by generating one from a layout.
 * The generator checks the layout, makes the folders, builds two XML documents in memory and saves
 * them, and copies a panel file last. The naming and device functions are shared with callers, so
 * a test can work out where automatic k lives without reading the files. File-system and XML
 * failures are turned into FacilityError.
 */
#include "panelhost/facility/facility_folder.h"

#include <filesystem>
#include <fstream>
#include <system_error>

#include <pugixml.hpp>

#include "panelhost/core/bounded_file.h"
#include "panelhost/facility/facility_error.h"

namespace panelhost {

namespace fs = std::filesystem;

namespace {

void makeFolders(const fs::path& path) {
    std::error_code error;
    // A folder that already exists is no error. The overload with an error code is used so that a
    // failure is reported as FacilityError, not as a filesystem exception.
    fs::create_directories(path, error);
    if (error) throw FacilityError("cannot make the folder " + path.string() + ": " + error.message());
}

void save(const pugi::xml_document& document, const fs::path& path) {
    if (!document.save_file(path.c_str(), "  ")) throw FacilityError("cannot write " + path.string());
}

// Read and written rather than copied, so that a source that is no panel
// file (a FIFO, a device, something huge) is refused with its reason.
void copyPanelFile(const fs::path& from, const fs::path& to) {
    const FileText read = readBoundedFile(from.string(), kPanelFileLimit, "panel file");
    if (!read) throw FacilityError("cannot copy " + read.message);
    // Opened only after the source was read in full, so a refused source leaves an existing target
    // as it was.
    std::ofstream out(to, std::ios::binary | std::ios::trunc);
    out.write(read.text.data(), static_cast<std::streamsize>(read.text.size()));
    // Closed before the check, because buffered bytes may be written only now and a full disk
    // would show first here.
    out.close();
    if (!out) throw FacilityError("cannot write " + to.string());
}

void addMember(pugi::xml_node root, const std::string& name, int32_t device, int32_t offset) {
    pugi::xml_node member = root.append_child("instance");
    member.append_attribute("id") = name.c_str();
    member.append_attribute("device") = device;
    member.append_attribute("offset") = offset;
}

// Links a composite to a member by name: `role` is the part it plays, and `instance` must equal
// the id given to addMember().
void addGroup(pugi::xml_node composite, const char* role, const std::string& instance) {
    pugi::xml_node group = composite.append_child("group");
    group.append_attribute("id") = role;
    group.append_attribute("instance") = instance.c_str();
}

}  // namespace

std::string exampleFacilityDir() { return PANELHOST_EXAMPLE_FACILITY_DIR; }

void copyFacilityFolder(const std::string& from, const std::string& to) {
    const fs::path source(from);
    std::error_code error;
    // Only config is required; a missing panels folder is skipped in the loop below.
    if (!fs::is_directory(source / "config", error)) {
        throw FacilityError("cannot copy the facility " + from + ": it has no config folder");
    }
    // Also makes `to` itself, which the copies below need as their parent folder.
    makeFolders(fs::path(to) / "logs");
    for (const char* part : {"config", "panels"}) {
        const fs::path folder = source / part;
        if (!fs::is_directory(folder, error)) continue;
        // Files of the same name are replaced, while files found only in the target stay.
        fs::copy(folder, fs::path(to) / part,
                 fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
        if (error) throw FacilityError("cannot copy " + folder.string() + " to " + to + ": " + error.message());
    }
}

std::string generatedCompositeName(int k) { return "studio" + std::to_string(k) + "_rot"; }
// The bases lie 10000 apart, so the ranges never meet: recorder 10000 is on device 20000, and the
// first studio is on 20001.
int32_t generatedRecorderDevice(int k) { return 10000 + k; }
int32_t generatedStudioDevice(int k) { return 20000 + k; }
int32_t generatedErrorDevice(int k) { return 30000 + k; }

void writeGeneratedFacility(const std::string& dir, const GeneratedFacility& layout) {
    // Both range checks come before any folder is made, so a refused layout leaves the disk
    // untouched.
    if (layout.count < 1 || layout.count > 10000) {
        throw FacilityError("a generated facility has 1 to 10000 automatics, not " + std::to_string(layout.count));
    }
    if (layout.recorderOffset < 0 || layout.recorderOffset > 4045) {
        throw FacilityError("a generated recorder offset is 0 to 4045, not " + std::to_string(layout.recorderOffset));
    }
    const fs::path root(dir);
    makeFolders(root / "config");
    makeFolders(root / "panels");
    makeFolders(root / "logs");

    pugi::xml_document instances;
    pugi::xml_node list = instances.append_child("instances");
    // Composites are written in order of k, which is what puts automatic k at index k-1.
    for (int k = 1; k <= layout.count; ++k) {
        const std::string number = std::to_string(k);
        pugi::xml_node composite = list.append_child("instance");
        composite.append_attribute("id") = generatedCompositeName(k).c_str();
        composite.append_attribute("composite") = "yes";
        addGroup(composite, "Hyperdeck", "hyperdeck_" + number);
        addGroup(composite, "RehTxStat", "studio" + number + "_txstat");
        addGroup(composite, "ErrorStat", "rot" + number + "_error_flag");
        addGroup(composite, "ErrorMsg", "rot" + number + "_error_msg");
    }
    for (int k = 1; k <= layout.count; ++k) {
        const std::string number = std::to_string(k);
        // These names must match the ones given to addGroup() above. For k = 3, hyperdeck_3 goes
        // to device 10003, studio3_txstat to 20003, and both error members to 30003.
        addMember(list, "hyperdeck_" + number, generatedRecorderDevice(k), layout.recorderOffset);
        addMember(list, "studio" + number + "_txstat", generatedStudioDevice(k), generatedStudioSlot);
        addMember(list, "rot" + number + "_error_flag", generatedErrorDevice(k), 1);
        addMember(list, "rot" + number + "_error_msg", generatedErrorDevice(k), 2);
    }
    save(instances, root / "config/instances.xml");

    pugi::xml_document settings;
    pugi::xml_node objects = settings.append_child("object_settings");
    // With an empty stem the file is still written, holding just the root element, so a stem from
    // an earlier run does not remain.
    if (!layout.stem.empty()) {
        pugi::xml_node object = objects.append_child("object");
        object.append_attribute("id") = "deckcue_stem";
        pugi::xml_node setting = object.append_child("setting");
        setting.append_attribute("id") = "stemName";
        setting.append_attribute("value") = layout.stem.c_str();
    }
    save(settings, root / "config/object_settings.xml");

    const fs::path panel = layout.panelFile.empty() ? fs::path(exampleFacilityDir()) / "panels/status.velk_ui"
                                                    : fs::path(layout.panelFile);
    // The target name is fixed, whatever the source is called. Both XML files are already on disk
    // if this copy fails.
    copyPanelFile(panel, root / "panels/status.velk_ui");
}

}  // namespace panelhost
