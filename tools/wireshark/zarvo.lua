-- Zarvo protocols for Wireshark and tshark: terminal datagrams, discovery requests and
-- discovery replies, recognised by their magic word (D0 CA AD AB) on any UDP port. The ports
-- Pelko uses by default (3860, 3861, 3863) are claimed outright, ahead of dissectors that own
-- them by number (ASAP on 3863); a datagram there without the magic is left to the others.
-- Install: copy into a Lua plugin folder (Help > About > Folders), or run
-- tshark -X lua_script:zarvo.lua.

local MAGIC = 0xABADCAD0
local HEADER = 12
-- The terminal's receive buffer: a longer datagram never reaches its log.
local LARGEST = 2048
local PORTS = { 3860, 3861, 3863 }

local zarvo = Proto("zarvo", "Zarvo")
zarvo.prefs.reply_port = Pref.uint("Discovery reply port", 3861,
    "Datagrams to this port are discovery replies")

local kinds = { [1] = "Terminal datagram", [2] = "Discovery request", [3] = "Discovery reply" }
local roles = { [1] = "Master", [2] = "Slave" }
local models = { [1280] = "1280", [2400] = "2400" }

local f = {
    magic = ProtoField.uint32("zarvo.magic", "Magic", base.HEX),
    kind = ProtoField.uint8("zarvo.kind", "Kind", base.DEC, kinds),
    id = ProtoField.uint32("zarvo.id", "Identifier", base.DEC),
    reply_port = ProtoField.uint16("zarvo.reply_port", "Reply port", base.DEC),
    reserved = ProtoField.bytes("zarvo.reserved", "Reserved"),
    payload = ProtoField.bytes("zarvo.payload", "Payload"),
    text = ProtoField.string("zarvo.text", "Text (as the log shows it)"),
    requester = ProtoField.ipv4("zarvo.requester", "Requester address"),
    version = ProtoField.uint32("zarvo.version", "Version (thousandths)", base.DEC),
    version_text = ProtoField.string("zarvo.version_text", "Version"),
    name = ProtoField.string("zarvo.name", "Name"),
    role = ProtoField.int32("zarvo.role", "Role", base.DEC),
    role_text = ProtoField.string("zarvo.role_text", "Role word"),
    model = ProtoField.int32("zarvo.model", "Model", base.DEC),
    model_text = ProtoField.string("zarvo.model_text", "Model word"),
    extra = ProtoField.bytes("zarvo.extra", "Bytes after the reply (ignored by the probe)"),
}
zarvo.fields = f

local malformed = ProtoExpert.new("zarvo.malformed", "Malformed Zarvo datagram",
    expert.group.MALFORMED, expert.severity.ERROR)
zarvo.experts = { malformed }

-- The payload as the terminal's log shows it: CR, LF, TAB and the backslash as escapes, zero
-- bytes dropped, every other byte as the character of the same value (ISO-8859-1).
local function display(bytes)
    local out = {}
    for i = 0, bytes:len() - 1 do
        local b = bytes:get_index(i)
        if b == 0x09 then out[#out + 1] = "\\t"
        elseif b == 0x0A then out[#out + 1] = "\\n"
        elseif b == 0x0D then out[#out + 1] = "\\r"
        elseif b == 0x5C then out[#out + 1] = "\\\\"
        elseif b >= 0x80 then
            out[#out + 1] = string.char(0xC0 + math.floor(b / 64), 0x80 + b % 64)
        elseif b ~= 0 then out[#out + 1] = string.char(b)
        end
    end
    return table.concat(out)
end

local function bad(tree, pinfo, why)
    tree:add_proto_expert_info(malformed, why)
    pinfo.cols.info:append(" [Malformed: " .. why .. "]")
end

local function terminal(buffer, pinfo, tree)
    pinfo.cols.info = "Terminal datagram"
    if buffer:len() < HEADER then
        bad(tree, pinfo, "a terminal header is 12 bytes, this datagram has " .. buffer:len())
        return
    end
    tree:add_le(f.id, buffer(4, 4))
    tree:add(f.reply_port, buffer(8, 2))
    tree:add(f.reserved, buffer(10, 2))
    local id = buffer(4, 4):le_uint()
    local reply = buffer(8, 2):uint()
    if buffer:len() == HEADER then
        pinfo.cols.info:append(", id " .. id .. ", reply port " .. reply)
        bad(tree, pinfo, "no payload: the terminal drops it")
        return
    end
    if buffer:len() > LARGEST then
        pinfo.cols.info:append(", id " .. id .. ", reply port " .. reply)
        tree:add(f.payload, buffer(HEADER))
        bad(tree, pinfo, "over " .. LARGEST .. " bytes: the terminal drops it")
        return
    end
    local payload = buffer(HEADER)
    local text = display(payload:bytes())
    tree:add(f.payload, payload)
    tree:add(f.text, payload, text)
    pinfo.cols.info:append(", id " .. id .. ", reply port " .. reply .. ": " .. text)
end

local function request(buffer, pinfo, tree)
    tree:add(f.requester, buffer(4, 4))
    pinfo.cols.info = "Discovery request, answer to " .. tostring(buffer(4, 4):ipv4())
end

local function reply(buffer, pinfo, tree)
    pinfo.cols.info = "Discovery reply"
    if buffer:len() < 24 then
        bad(tree, pinfo, "a discovery reply is 24 bytes, this one has " .. buffer:len())
        return
    end
    local version = buffer(4, 4):le_uint()
    -- The name ends at its first zero byte, or after all eight bytes when none is zero.
    local length = 0
    while length < 8 and buffer(8 + length, 1):uint() ~= 0 do
        length = length + 1
    end
    local name = length > 0 and buffer(8, length):string(ENC_ISO_8859_1) or ""
    local role = buffer(16, 4):le_int()
    local model = buffer(20, 4):le_int()
    local version_text = string.format("ver: %.3f", version / 1000)
    tree:add_le(f.version, buffer(4, 4))
    tree:add(f.version_text, buffer(4, 4), version_text)
    tree:add_packet_field(f.name, buffer(8, length), ENC_ISO_8859_1)
    tree:add_le(f.role, buffer(16, 4))
    tree:add(f.role_text, buffer(16, 4), roles[role] or "Unused")
    tree:add_le(f.model, buffer(20, 4))
    tree:add(f.model_text, buffer(20, 4), models[model] or "????")
    if buffer:len() > 24 then
        tree:add(f.extra, buffer(24))
    end
    pinfo.cols.info:append(": " .. name .. ", " .. (models[model] or "????") .. "-" ..
        version_text .. ", " .. (roles[role] or "Unused"))
end

-- Called directly by the heuristic: going through zarvo.dissector would list the protocol twice.
local function dissect(buffer, pinfo, root)
    if buffer:len() < 4 or buffer(0, 4):le_uint() ~= MAGIC then
        return 0
    end
    pinfo.cols.protocol = "Zarvo"
    local tree = root:add(zarvo, buffer())
    tree:add_le(f.magic, buffer(0, 4))
    local kind
    if pinfo.dst_port == zarvo.prefs.reply_port then
        kind = 3
    elseif buffer:len() == 8 then
        kind = 2
    else
        kind = 1
    end
    tree:add(f.kind, kind):set_generated()
    if kind == 1 then
        terminal(buffer, pinfo, tree)
    elseif kind == 2 then
        request(buffer, pinfo, tree)
    else
        reply(buffer, pinfo, tree)
    end
    return buffer:len()
end

local function heuristic(buffer, pinfo, root)
    if buffer:len() < 4 or buffer(0, 4):le_uint() ~= MAGIC then
        return false
    end
    dissect(buffer, pinfo, root)
    return true
end

zarvo.dissector = dissect
zarvo:register_heuristic("udp", heuristic)
local udp_ports = DissectorTable.get("udp.port")
for _, port in ipairs(PORTS) do
    udp_ports:add(port, zarvo)
end
