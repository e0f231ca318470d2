# Completes the LV2 description that JUCE's helper writes (cmake -P):
#   -DDSP_TTL=<bundle>/dsp.ttl [-DUNITS=<id>=<unit>,...]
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

file(WRITE "${DSP_TTL}" "${ttl}")
