# Completes the LV2 description that JUCE's helper writes (cmake -P):
#   -DDSP_TTL=<bundle>/dsp.ttl [-DUI_TTL=<bundle>/ui.ttl] [-DUNITS=<id>=<unit>,...]
# - Input buses after the first are side-chains, as they are in VST3: their
#   ports get lv2:isSideChain, so hosts route them as such.
# - Parameters get their unit (units:db, ...), which hosts show with the value.
# - An empty maintainer mailbox (<>) would name the file itself; it goes.
file(READ "${DSP_TTL}" ttl)

string(REGEX REPLACE "(\t\tpg:group plug:input_group_([2-9]|[1-9][0-9]+) ;\n)"
  "\\1\t\tlv2:portProperty lv2:isSideChain ;\n" ttl "${ttl}")

string(REPLACE "," ";" units "${UNITS}")
foreach(entry IN LISTS units)
  string(REPLACE "=" ";" pair "${entry}")
  list(GET pair 0 id)
  list(GET pair 1 unit)
  string(REPLACE "plug:${id}\n\ta lv2:Parameter ;\n"
    "plug:${id}\n\ta lv2:Parameter ;\n\tunits:unit units:${unit} ;\n" ttl "${ttl}")
endforeach()

string(REPLACE "\t\tfoaf:mbox <> ;\n" "" ttl "${ttl}")

# What strict hosts and LV2's validator ask of the description:
# - a plug-in with a maintainer and a release is a doap:Project;
# - the property that the presets' states carry (the program's index) is
#   defined and labelled.
string(REPLACE "\ta lv2:Plugin ;\n" "\ta lv2:Plugin , lv2:UtilityPlugin , doap:Project ;\n" ttl "${ttl}")
string(REGEX MATCH "<[^<>\n]+:Program>" program "${ttl}")
if(NOT program)
  # The helper names the property in the manifest's presets, not here.
  string(REGEX MATCH "<([^<>\n]+)>\n\tui:ui" plugin "${ttl}")
  set(program "<${CMAKE_MATCH_1}:Program>")
endif()
string(APPEND ttl "\n${program}\n"
  "\ta rdf:Property ;\n"
  "\trdfs:label \"Program\" ;\n"
  "\trdfs:comment \"The index of the program that a preset selects.\" ;\n"
  "\trdfs:range xsd:int .\n")

file(WRITE "${DSP_TTL}" "${ttl}")

# The UI's description lists ui:noUserResize as extension data (it is a
# feature) and opts:interface as a feature (it is extension data).
if(UI_TTL)
  file(READ "${UI_TTL}" ui)
  string(REPLACE "\t\tui:noUserResize ,\n\t\tui:resize ;" "\t\tui:resize ;" ui "${ui}")
  string(REPLACE "\t\topts:interface ,\n\t\topts:options ;" "\t\topts:options ;" ui "${ui}")
  file(WRITE "${UI_TTL}" "${ui}")
endif()
