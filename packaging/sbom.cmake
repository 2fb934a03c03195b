# Writes the release's bill of materials, a CycloneDX 1.5 JSON document: each shipped file with
# its SHA-256, each platform's program with its own, and the libraries linked into it, the facts
# of its NOTICES (name, version, licence, and the Debian package as a package URL); and the commit
# it is built from, as the one commit of its pedigree.
# Usage: cmake -DOUT=FILE -DVERSION=V -DCOMMIT=SHA1 -DLIST=FILE -P packaging/sbom.cmake, where LIST
# holds tab-separated lines "file NAME SHA256" and "program PLATFORM SHA256 LIBRARIES.TSV".
cmake_policy(VERSION 3.25)

# quoted(OUT TEXT): TEXT as a JSON string.
function(quoted out text)
    string(REPLACE "\\" "\\\\" text "${text}")
    string(REPLACE "\"" "\\\"" text "${text}")
    set(${out} "\"${text}\"" PARENT_SCOPE)
endfunction()
# append(LIST_JSON ITEM_JSON): ITEM_JSON added at the end of the JSON array LIST_JSON.
function(append array item)
    string(JSON length LENGTH "${${array}}")
    string(JSON ${array} SET "${${array}}" ${length} "${item}")
    set(${array} "${${array}}" PARENT_SCOPE)
endfunction()
# hashed(OUT TYPE REF NAME SHA256): a component with one SHA-256.
function(hashed out type ref name sha256)
    quoted(ref "${ref}")
    quoted(name "${name}")
    set(${out} "{\"type\": \"${type}\", \"bom-ref\": ${ref}, \"name\": ${name},
        \"hashes\": [{\"alg\": \"SHA-256\", \"content\": \"${sha256}\"}]}" PARENT_SCOPE)
endfunction()

set(mit "[{\"license\": {\"id\": \"MIT\"}}]")
set(components "[]")
set(dependencies "[]")
set(programs "[]")
set(seen "")
file(STRINGS ${LIST} lines)
foreach(line IN LISTS lines)
    string(REPLACE "\t" ";" line "${line}")
    list(POP_FRONT line kind name sha256 libraries)
    if(kind STREQUAL "file")
        hashed(shipped file "file:${name}" "${name}" ${sha256})
        append(components "${shipped}")
        continue()
    endif()
    set(ref "program:${name}")
    hashed(program application "${ref}" nearest-factorial ${sha256})
    quoted(description "nearest-factorial for ${name}")
    string(JSON program SET "${program}" version "\"${VERSION}\"")
    string(JSON program SET "${program}" description "${description}")
    string(JSON program SET "${program}" licenses "${mit}")
    append(components "${program}")
    quoted(quoted_ref "${ref}")
    append(programs "${quoted_ref}")

    set(uses "[]")
    file(STRINGS ${libraries} rows)
    foreach(row IN LISTS rows)
        string(REPLACE "\t" ";" row "${row}")
        list(POP_FRONT row title licence spdx archive package version arch)
        string(REPLACE ":" "%3A" purl_version "${version}")
        string(REPLACE "+" "%2B" purl_version "${purl_version}")
        string(REPLACE "+" "%2B" purl_package "${package}")
        set(purl "pkg:deb/debian/${purl_package}@${purl_version}?arch=${arch}")
        string(REGEX REPLACE ",.*" "" short "${title}")
        set(library_ref "${purl}#${short}")
        quoted(quoted_library_ref "${library_ref}")
        string(FIND "${uses}" "${quoted_library_ref}" used)
        if(used LESS 0)
            append(uses "${quoted_library_ref}")
        endif()
        if(library_ref IN_LIST seen)
            continue()
        endif()
        list(APPEND seen "${library_ref}")
        quoted(short "${short}")
        quoted(title "${title}")
        quoted(version "${version}")
        quoted(purl "${purl}")
        if(spdx STREQUAL "")
            quoted(licence "${licence}")
            set(licences "[{\"license\": {\"name\": ${licence}}}]")
        else()
            quoted(spdx "${spdx}")
            set(licences "[{\"expression\": ${spdx}}]")
        endif()
        append(components "{\"type\": \"library\", \"bom-ref\": ${quoted_library_ref},
            \"name\": ${short}, \"version\": ${version}, \"description\": ${title},
            \"licenses\": ${licences}, \"purl\": ${purl}}")
    endforeach()
    append(dependencies "{\"ref\": ${quoted_ref}, \"dependsOn\": ${uses}}")
endforeach()
append(dependencies "{\"ref\": \"nearest-factorial\", \"dependsOn\": ${programs}}")

string(TIMESTAMP timestamp "%Y-%m-%dT%H:%M:%SZ" UTC)  # SOURCE_DATE_EPOCH's, as set by dist
set(bom "{\"bomFormat\": \"CycloneDX\", \"specVersion\": \"1.5\", \"version\": 1,
    \"metadata\": {\"timestamp\": \"${timestamp}\", \"component\": {\"type\": \"application\",
        \"bom-ref\": \"nearest-factorial\", \"name\": \"nearest-factorial\",
        \"version\": \"${VERSION}\", \"licenses\": ${mit},
        \"pedigree\": {\"commits\": [{\"uid\": \"${COMMIT}\"}]}}},
    \"components\": ${components}, \"dependencies\": ${dependencies}}")
# The same release has the same serial number: a name-based UUID of its contents.
string(UUID serial NAMESPACE 6ba7b811-9dad-11d1-80b4-00c04fd430c8 NAME "${bom}" TYPE SHA1)
string(JSON bom SET "${bom}" serialNumber "\"urn:uuid:${serial}\"")
file(WRITE ${OUT} "${bom}\n")
