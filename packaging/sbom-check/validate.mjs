// Validates CycloneDX JSON documents with the CycloneDX project's own library, against the strict
// schema of the version each names.  Usage: node validate.mjs FILE...
import { readFileSync } from 'node:fs'
import { Validation } from '@cyclonedx/cyclonedx-library'

let failed = false
for (const file of process.argv.slice(2)) {
  const text = readFileSync(file, 'utf8')
  const version = JSON.parse(text).specVersion
  const errors = await new Validation.JsonStrictValidator(version).validate(text)
  if (errors === null) {
    console.log(`${file}: valid CycloneDX ${version}`)
  } else {
    console.log(`FAIL ${file}: not valid CycloneDX ${version}:\n${JSON.stringify(errors, null, 2)}`)
    failed = true
  }
}
process.exit(failed ? 1 : 0)
