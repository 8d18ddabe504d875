#!/usr/bin/env python3
"""check-manifests.py REPO [SCHEMAS]: validates the winget manifests in REPO/winget/ against
winget's JSON schemas of their ManifestVersion (SCHEMAS, by default REPO/../shared/winget/), and
holds them to the program: the same package and version in all three (the version of project() in
REPO/CMakeLists.txt), the switches of the unattended mode, and exactly the exit codes of
installer/ExitCodes.h in ExpectedReturnCodes (all but 0, which the schema does not allow there), and
AppsAndFeaturesEntries to the Uninstall entry that installer/Entry.h writes (its key name, display
name and publisher, and the version of project()).
Exits 1 with a line per fault."""
import json
import pathlib
import re
import sys

import jsonschema
import yaml

repo = pathlib.Path(sys.argv[1]).resolve()
schemas = pathlib.Path(sys.argv[2]) if len(sys.argv) > 2 else repo.parent / "shared" / "winget"
faults = []

manifests = {}
for path in sorted((repo / "winget").glob("*.yaml")):
    manifest = yaml.safe_load(path.read_text(encoding="utf-8"))
    kind, version = manifest.get("ManifestType"), manifest.get("ManifestVersion")
    schema_path = schemas / f"manifest.{kind}.{version}.json"
    if not schema_path.is_file():
        faults.append(f"{path.name}: no schema {schema_path}")
        continue
    validator = jsonschema.Draft7Validator(json.loads(schema_path.read_text(encoding="utf-8")))
    for error in sorted(validator.iter_errors(manifest), key=str):
        where = "/".join(str(p) for p in error.absolute_path) or "(top)"
        faults.append(f"{path.name}: {where}: {error.message}")
    if kind in manifests:
        faults.append(f"{path.name}: a second {kind} manifest")
    manifests[kind] = manifest

for kind in ("version", "installer", "defaultLocale"):
    if kind not in manifests:
        faults.append(f"no {kind} manifest in winget/")
if faults:
    sys.exit("\n".join(faults))

project = re.search(r"project\(\s*\w+\s+VERSION\s+([\d.]+)", (repo / "CMakeLists.txt").read_text())
for kind, manifest in manifests.items():
    if manifest["ManifestVersion"] != "1.28.0":
        faults.append(f"{kind}: ManifestVersion {manifest['ManifestVersion']}, not 1.28.0")
    if manifest["PackageIdentifier"] != manifests["version"]["PackageIdentifier"]:
        faults.append(f"{kind}: PackageIdentifier differs from the version manifest's")
    if project and manifest["PackageVersion"] != project.group(1):
        faults.append(f"{kind}: PackageVersion {manifest['PackageVersion']}, but project() has {project.group(1)}")
if manifests["defaultLocale"]["PackageLocale"] != manifests["version"]["DefaultLocale"]:
    faults.append("defaultLocale: PackageLocale is not the version manifest's DefaultLocale")

installer = manifests["installer"]
expected = {
    "InstallerType": "exe",
    "Scope": "user",
    "ElevationRequirement": "elevatesSelf",
    "InstallerSwitches": {
        "Silent": "/VERYSILENT",
        "SilentWithProgress": "/SILENT",
        # winget puts the paths in as they are, and a profile or Program Files holds blanks.
        "Log": '/LOG="<LOGPATH>"',
        "InstallLocation": '/DIR="<INSTALLPATH>"',
    },
}
for key, value in expected.items():
    if installer.get(key) != value:
        faults.append(f"installer: {key} is {installer.get(key)!r}, not {value!r}")
if not {"silent", "silentWithProgress"} <= set(installer.get("InstallModes") or []):
    faults.append("installer: InstallModes lacks silent or silentWithProgress")

enum = re.search(r"enum\s+TExitCode\b[^{]*\{(.*?)\};", (repo / "installer" / "ExitCodes.h").read_text(), re.S)
codes = {int(c) for c in re.findall(r"=\s*(\d+)", enum.group(1))} if enum else set()
if 0 not in codes or len(codes) < 2:
    faults.append("installer/ExitCodes.h: no enumeration TExitCode with 0 and the failures")
listed = [entry["InstallerReturnCode"] for entry in installer.get("ExpectedReturnCodes") or []]
if len(listed) != len(set(listed)):
    faults.append(f"installer: ExpectedReturnCodes lists a code twice: {sorted(listed)}")
if set(listed) != codes - {0}:
    faults.append(f"installer: ExpectedReturnCodes {sorted(set(listed))}, but ExitCodes.h has {sorted(codes - {0})}")

entry_h = (repo / "installer" / "Entry.h").read_text()
def constant(name):
    found = re.search(r"\b" + name + r"\[\]\s*=\s*((?:\s*\"(?:[^\"\\]|\\.)*\")+)", entry_h)
    return "".join(re.findall(r'"((?:[^"\\]|\\.)*)"', found.group(1))).replace("\\\\", "\\") if found else None
key = constant("UninstallKey")
written = {
    "DisplayName": constant("EntryDisplayName"),
    "Publisher": constant("EntryPublisher"),
    "DisplayVersion": project.group(1) if project else None,
    "ProductCode": key.rsplit("\\", 1)[-1] if key else None,
}
entries = installer.get("AppsAndFeaturesEntries") or []
if len(entries) != 1:
    faults.append(f"installer: AppsAndFeaturesEntries has {len(entries)} entries, not the program's one")
for entry in entries:
    for name, value in written.items():
        if entry.get(name) != value:
            faults.append(f"installer: AppsAndFeaturesEntries {name} is {entry.get(name)!r}, but the program writes {value!r}")

if faults:
    sys.exit("\n".join(faults))
print(f"winget manifests valid; exit codes {sorted(codes)}; the entry {written['ProductCode']} as written")

