# Development bundles carry the settings that only a developer's build may
# have: the links that switch the server environment. Run with -DPLIST=path.
file(READ "${PLIST}" text)
string(FIND "${text}" "SORVEL_TEST_URL_COMMANDS" present)
if(present EQUAL -1)
  string(FIND "${text}" "</dict>" last REVERSE)
  string(SUBSTRING "${text}" 0 ${last} head)
  string(SUBSTRING "${text}" ${last} -1 tail)
  file(WRITE "${PLIST}" "${head}\t<key>SORVEL_TEST_URL_COMMANDS</key>\n\t<true/>\n${tail}")
endif()
