// The CAD link's packet stream turned into calls on the engine's scene builder. Every field a
// packet names is checked against its length: a packet that does not hold what its id needs is
// dropped with a warning and the stream goes on.
#include "tvkLive_link.h"

#include "base/tvk_types.h"
#include "render_api/tvkSocket.h"
#include "runtime/tvk_messages.h"
#include "scene/tvk_scene_api.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

using namespace vistrel_link;

namespace
{

// Bounds-checked reads of one payload.
class Payload
{
  public:
    // Keeps only a pointer into the packet's buffer and copies nothing, so a Payload and every
    // pointer it hands out are good only until the link reads the next packet or frees its long
    // one.
    explicit Payload(const tvkLive_packet& packet) : bytes(packet.payload), length(packet.length) {}

    bool int32_at(int offset, int32_t& value) const
    {
        // The bound is written as length - 4 so that no sum can overflow: a 3-byte payload gives
        // -1 and even offset 0 is refused. On failure value keeps what the caller put in it.
        if (offset < 0 || offset > length - 4)
            return false;
        // The bytes are put together lowest first, whatever the host's byte order, and the
        // unsigned casts keep the shift by 24 out of the sign bit.
        value = int32_t(uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 |
                        uint32_t(bytes[offset + 2]) << 16 | uint32_t(bytes[offset + 3]) << 24);
        return true;
    }
    // The NUL-terminated text at offset, null unless it ends inside the payload; end receives the
    // offset after its terminator.
    const char* string_at(int offset, int* end = nullptr) const
    {
        // An offset equal to the length is refused here. Callers rely on this when pad4 has moved
        // an offset to the payload's end or past it.
        if (offset < 0 || offset >= length)
            return nullptr;
        const void* terminator = std::memchr(bytes + offset, 0, size_t(length - offset));
        if (!terminator)
            return nullptr;
        if (end)
            *end = int(static_cast<const unsigned char*>(terminator) - bytes) + 1;
        return reinterpret_cast<const char*>(bytes + offset);
    }
    // Rounds up to the next multiple of 4, counted from the payload's start: a name "ab" at offset
    // 4 ends at 7, so its value begins at 8. The result can lie past the payload, so it has to be
    // checked before use.
    static int pad4(int offset) { return (offset + 3) & ~3; }
    // Whether count bytes from offset lie inside the payload.
    bool holds(int offset, int64_t count) const
    {
        // Works in 64 bits and subtracts instead of adding, so a huge count cannot wrap round. A
        // count of 0 at the very end passes, which lets an empty array through.
        return offset >= 0 && count >= 0 && offset <= length && count <= int64_t(length) - offset;
    }
    // Does no check of its own: call holds for the range first.
    const unsigned char* at(int offset) const { return bytes + offset; }
    int size() const { return length; }

  private:
    const unsigned char* bytes;
    int32_t length;
};

// Bytes of one element of an array of the type; 0 for element types the wire cannot carry
// (texts and shaders are addresses in this process).
int wire_element_size(int32_t arrayType)
{
    const int element = arrayType & ~kArrayBit;
    if (element == tvkSTRING || element == tvkSHADER || (element & kArrayBit))
        return 0;
    // Callers compare this with the size a packet claims, or multiply it by the count, before they
    // touch any element.
    return tvk_parameter_type_size(element);
}

// Lives for one stream. State that belongs to the stream's data (the array under way, the kept
// shader, the handshake flag) sits on the link; only the text for the progress display, the error
// and the warning state are kept here.
class LinkDispatcher
{
  public:
    LinkDispatcher(tvkLive_link& l, tvkScene_api* b) : link(l), builder(b) {}

    // 1 go on, 0 the stream ends well, -1 the handshake failed.
    int handle(const tvkLive_packet& packet);
    // Points to a string literal when set, so the caller may keep it after the dispatcher is gone.
    // It stays null for failures other than a wrong version.
    const char* error = nullptr;
    std::string progressText = "Receiving Data";

  private:
    bool named(const Payload& p, const char*& name, bool showProgress);
    int handshake(const Payload& p);
    void typed_value(const Payload& p);
    void parameter(const Payload& p);
    void array_chunk(const Payload& p, bool last);
    void append_chunk(const unsigned char* elements, int32_t count);
    void animation_or_attribute(const Payload& p, bool animation);
    void dropped(int32_t id, const char* why) const
    {
        tvk_warning("Live linking. Packet %d dropped: %s\n", int(id), why);
    }

    tvkLive_link& link;
    tvkScene_api* builder;
    // Set by handle before anything else, so that the helpers can name the packet in their
    // warnings without being passed its id.
    int32_t currentId = 0;
    bool warnedBeforeHandshake = false;
};

bool LinkDispatcher::named(const Payload& p, const char*& name, bool showProgress)
{
    // On success name points into the packet's own bytes, so it must be used before the next read.
    name = p.string_at(0);
    if (!name) {
        dropped(currentId, "its name does not end inside the packet");
        return false;
    }
    // Only the progress text is cut to 50 characters; the builder still gets the whole name.
    if (showProgress)
        progressText = "Receiving " + std::string(name).substr(0, 50);
    return true;
}

int LinkDispatcher::handshake(const Payload& p)
{
    int32_t version = 0;
    // Both fields are checked before either is used. A packet that is too short is merely dropped:
    // the stream goes on and the peer may still send a proper handshake within the time left.
    if (!p.holds(0, kLinkIdentifierSize) || !p.int32_at(kLinkIdentifierSize, version)) {
        dropped(currentId, "the handshake is too short");
        return 1;
    }
    const char* identifier = reinterpret_cast<const char*>(p.at(0));
    // The comparison is bounded by the identifier's size because the field need not hold a
    // terminator; the warning's %.16s limits the printing for the same reason.
    if (std::strncmp(identifier, kLinkRequest, kLinkIdentifierSize) != 0) {
        tvk_warning("Wrong link identifier (%.16s)\n", identifier);
        return -1;
    }
    if (version != kLinkRequestVersion) {
        tvk_warning("Incorrect link version\n");
        error = "Incorrect link request version";
        return -1;
    }
    unsigned char reply[24];
    std::memcpy(reply, kLinkAnswer, kLinkIdentifierSize);
    // The reply is the 16-byte identifier, then the number 1, then the program version, each
    // number written lowest byte first. For i = 5 the loop takes tail[1] shifted by 8, the
    // version's second byte, and stores it in reply[21].
    const uint32_t tail[2] = {1u, uint32_t(kProgramVersion)};
    for (int i = 0; i < 8; ++i)
        reply[16 + i] = static_cast<unsigned char>(tail[i / 4] >> (8 * (i % 4)));
    if (!write_live_link_packet(link, Handshake, reply, sizeof reply)) {
        tvk_warning("Failed sending link handshake\n");
        return -1;
    }
    // Set only once the answer has been written. From here handle lets scene packets through, and
    // set_read_timeout changes from the remaining handshake time to the idle limit.
    link.handshakeDone = true;
    return 1;
}

// Packet 29: int32 type, a name (unused), pad4, the value.
void LinkDispatcher::typed_value(const Payload& p)
{
    int32_t type = 0;
    int end = 0;
    // The name is looked up only for its end, which fixes where the value starts.
    if (!p.int32_at(0, type) || !p.string_at(4, &end)) {
        dropped(currentId, "its type or name does not lie inside the packet");
        return;
    }
    const int offset = Payload::pad4(end);
    if (type == tvkSHADER) {
        // A shader cannot travel as a value, so the packet's value bytes are not looked at: the
        // builder gets the address of the shader kept from an earlier packet, which is null if
        // there was none.
        builder->add_list_value(type, &link.keptShader);
    } else if (type == tvkSTRING) {
        const char* text = p.string_at(offset);
        if (!text)
            return dropped(currentId, "its text does not end inside the packet");
        // The builder is given the address of the text pointer, as for a text parameter. That
        // pointer is a local and the text lies in the packet, so both last only for this call.
        builder->add_list_value(type, &text);
    } else if (type & kArrayBit) {
        dropped(currentId, "a list value cannot be an array");
    } else if (!p.holds(offset, tvk_parameter_type_size(type))) {
        dropped(currentId, "its value does not lie inside the packet");
    } else {
        // The value goes on as raw bytes in the packet's own layout; unlike the int32 header
        // fields it is not put together byte by byte.
        builder->add_list_value(type, p.at(offset));
    }
}

// Packet 31: int32 type; a name, pad4, the value; or for an array the int32 count, the name,
// pad4 and the elements.
void LinkDispatcher::parameter(const Payload& p)
{
    int32_t type = 0;
    if (!p.int32_at(0, type))
        return dropped(currentId, "it has no type");
    int32_t count = 0;
    // The array bit decides the layout: an array has its count at 4 and its name at 8, any other
    // type has its name at 4.
    const bool array = (type & kArrayBit) != 0;
    if (array && !p.int32_at(4, count))
        return dropped(currentId, "it has no element count");
    int end = 0;
    const char* name = p.string_at(array ? 8 : 4, &end);
    if (!name)
        return dropped(currentId, "its name does not end inside the packet");
    const int offset = Payload::pad4(end);
    if (array) {
        const int element = wire_element_size(type);
        // The product is taken in 64 bits, since two int32 factors can exceed an int32:
        // 1,000,000,000 elements of 4 bytes would. An element size of 0 marks a type that cannot
        // come over the wire and is refused as well.
        if (element <= 0 || count < 0 || !p.holds(offset, int64_t(count) * element))
            return dropped(currentId, "its elements do not lie inside the packet");
        // The array handed over refers to this copy, not to the packet's buffer. The copy is freed
        // when the block ends, just after the call.
        std::vector<unsigned char> copy(p.at(offset), p.at(offset) + int64_t(count) * element);
        tvkArray value;
        value.data = copy.data();
        value.count = count;
        builder->set_parameter(name, type, &value);
    } else if (type == tvkSHADER) {
        builder->set_parameter(name, type, &link.keptShader);
    } else if (type == tvkSTRING) {
        const char* text = p.string_at(offset);
        if (!text)
            return dropped(currentId, "its text does not end inside the packet");
        builder->set_parameter(name, type, &text);
    } else if (!p.holds(offset, tvk_parameter_type_size(type))) {
        dropped(currentId, "its value does not lie inside the packet");
    } else {
        builder->set_parameter(name, type, p.at(offset));
    }
}

// Packets 36 and 37: int32 type (an array), int32 d (elements here), int32 e (bytes per element),
// int32 f (elements in all), a name, pad4, d x e bytes. An array may be no larger than one packet
// could carry whole; it reaches the builder with its last chunk only when its chunks filled it.
void LinkDispatcher::array_chunk(const Payload& p, bool last)
{
    int32_t type = 0, here = 0, elementSize = 0, total = 0;
    int end = 0;
    const char* name = nullptr;
    if (!p.int32_at(0, type) || !p.int32_at(4, here) || !p.int32_at(8, elementSize) ||
        !p.int32_at(12, total) || !(name = p.string_at(16, &end)))
        return dropped(currentId, "its header does not lie inside the packet");
    // A type without the array bit drops this chunk alone and leaves an array already under way as
    // it was.
    if (!(type & kArrayBit)) {
        tvk_critical("Unsupported data received\n");
        return;
    }
    const int offset = Payload::pad4(end);
    // The claimed element size must equal the one this process uses for the type, since the bytes
    // are later passed on as an array of that type without conversion.
    if (here < 0 || total < 0 || elementSize <= 0 || elementSize != wire_element_size(type) ||
        !p.holds(offset, int64_t(here) * elementSize))
        return dropped(currentId, "its elements do not match its header");
    if (!link.arrayUnderWay) {
        // Limits on the whole array are checked once, on the chunk that starts it. Later chunks
        // are measured against the total stored here, not against the one in their own header.
        if (int64_t(total) * elementSize > kMaxPayload)
            dropped(currentId, "its array is larger than a packet may be");
        else if (here > total)
            dropped(currentId, "it holds more elements than its array");
        else {
            // Total and element size must be set before append_chunk, which computes its byte
            // count from the stored size. arrayFilled is already 0, because each place that ends
            // an array clears it.
            link.arrayUnderWay = true;
            link.arrayTotal = total;
            link.arrayElementSize = elementSize;
            append_chunk(p.at(offset), here);
        }
    } else if (elementSize != link.arrayElementSize) {
        return dropped(currentId, "its element size differs from the first chunk's");
    } else if (int64_t(link.arrayFilled) + here <= link.arrayTotal) {
        append_chunk(p.at(offset), here);
    } else {
        dropped(currentId, "it runs past the end of its array");
    }
    // append_chunk clears arrayUnderWay when memory runs out, so this test also keeps an abandoned
    // array from reaching the builder. The name and type passed on are those of the last chunk.
    if (last && link.arrayUnderWay) {
        if (link.arrayFilled == link.arrayTotal) {
            tvkArray value;
            value.data = link.arrayData.data();
            value.count = link.arrayTotal;
            builder->set_parameter(name, type, &value);
        } else {
            tvk_warning("Live linking. Array \"%s\" dropped: %d of its %d elements came\n", name,
                        int(link.arrayFilled), int(link.arrayTotal));
        }
        link.arrayUnderWay = false;
        // Swapping with an empty vector gives the memory back, whereas clear would keep the
        // capacity of a possibly large array for the rest of the stream.
        std::vector<unsigned char>().swap(link.arrayData);
        link.arrayTotal = link.arrayFilled = link.arrayElementSize = 0;
    }
}

void LinkDispatcher::append_chunk(const unsigned char* elements, int32_t count)
{
    const size_t bytes = size_t(count) * size_t(link.arrayElementSize);
    try {
        // The count is raised only after the insert has succeeded, so arrayFilled always matches
        // the bytes held.
        link.arrayData.insert(link.arrayData.end(), elements, elements + bytes);
        link.arrayFilled += count;
    } catch (const std::bad_alloc&) {
        tvk_critical("Out of memory allocating %lu MB\n",
                     (unsigned long)((link.arrayData.size() + bytes) >> 20));
        // Running out of memory gives up the array but not the stream: the partial data is freed
        // and the state goes back to no array under way.
        link.arrayUnderWay = false;
        std::vector<unsigned char>().swap(link.arrayData);
        link.arrayTotal = link.arrayFilled = link.arrayElementSize = 0;
    }
}

// Packets 38 and 40: int32 n, a text at 4, a second text at 4 + n.
void LinkDispatcher::animation_or_attribute(const Payload& p, bool animation)
{
    int32_t n = 0;
    const char* first = nullptr;
    const char* second = nullptr;
    // n is held to size - 4 before it is added to 4, so the sum cannot overflow. With n = 6, a
    // first text "hello" takes bytes 4 to 9 with its terminator and the second starts at 10.
    if (!p.int32_at(0, n) || n < 0 || n > p.size() - 4 || !(first = p.string_at(4)) ||
        !(second = p.string_at(4 + n)))
        return dropped(currentId, "its texts do not lie inside the packet");
    if (animation)
        builder->begin_animation(first, second);
    else
        builder->set_attribute(first, second);
}

int LinkDispatcher::handle(const tvkLive_packet& packet)
{
    currentId = packet.id;
    const Payload p(packet);
    // The handshake is handled ahead of the gate below, which would otherwise turn away the very
    // packet that opens it.
    if (packet.id == Handshake)
        return handshake(p);
    // Ids outside this range are passed over without a warning and do not end the stream. The test
    // depends on the order of the ids, so a new id outside the two bounds would never reach the
    // switch.
    if (packet.id < BeginObject || packet.id > BeginObjectReuse)
        return 1;
    // No scene packet reaches the builder before the handshake is done. The warning is given once
    // per stream, however many packets come early.
    if (!link.handshakeDone) {
        if (!warnedBeforeHandshake)
            tvk_warning("Live linking. Packets before the link handshake are ignored\n");
        warnedBeforeHandshake = true;
        return 1;
    }
    const char* name = nullptr;
    int32_t value = 0;
    switch (packet.id) {
    case BeginObject:
    case BeginObjectReuse:
        if (named(p, name, true))
            builder->begin_object(name, packet.id == BeginObject);
        break;
    case EndObject:
        builder->end_object();
        break;
    case BeginGroup:
    case UseGroup:
        if (named(p, name, packet.id == BeginGroup))
            builder->begin_group(name, packet.id == BeginGroup);
        break;
    case EndGroup:
        builder->end_group();
        break;
    case BeginGeometry:
        if (named(p, name, false))
            builder->begin_geometry(name);
        break;
    case EndGeometry:
        builder->end_geometry();
        break;
    case BeginModule:
        // The builder resolves module names against the engine's own modules only.
        if (named(p, name, false))
            builder->begin_module(name);
        break;
    case EndModule:
        builder->end_module();
        break;
    case BeginCamera:
        // An empty name is passed on as null, so the builder can tell a camera without a name from
        // a named one.
        if (named(p, name, false))
            builder->begin_camera(*name ? name : nullptr);
        break;
    case EndCamera:
        builder->end_camera();
        break;
    case BeginImageOptions:
        builder->begin_image_options();
        break;
    case EndImageOptions:
        builder->end_image_options();
        break;
    case BeginLight:
        if (named(p, name, false))
            builder->begin_light(name, true);
        break;
    case EndLight:
        builder->end_light();
        break;
    case BeginRaytraceOptions:
        builder->begin_raytrace_options();
        break;
    case EndRaytraceOptions:
        builder->end_raytrace_options();
        break;
    case BeginMaterial:
    case UseMaterial:
        if (named(p, name, false))
            builder->begin_material(name, packet.id == BeginMaterial);
        break;
    case EndMaterial:
        builder->end_material();
        break;
    case NamedMaterial:
        if (named(p, name, false))
            builder->named_material(name, false);
        break;
    case BeginShader:
        if (named(p, name, false))
            builder->begin_shader(nullptr, name);
        break;
    case EndShader:
        builder->end_shader(true);
        // Taken after end_shader. The shader kept here is what later list values, parameters and
        // material shader packets refer to, until another one replaces it or the stream state is
        // reset.
        link.keptShader = builder->last_shader();
        break;
    case BeginNestedShader:
        builder->begin_nested_shader();
        break;
    case EndNestedShader:
        builder->end_nested_shader();
        break;
    case NamedShader:
        if (named(p, name, false))
            builder->named_shader(name, link.keptShader);
        break;
    case BeginList:
        if (named(p, name, false))
            builder->begin_list(name);
        break;
    case EndList:
        builder->end_list();
        break;
    case ListValue:
        typed_value(p);
        break;
    case MaterialShader:
        builder->set_material_shader(0, link.keptShader);
        break;
    case Parameter:
        parameter(p);
        break;
    case Transform:
        // A whole matrix is 16 x 8 = 128 bytes. It is copied into a local array, so the builder
        // gets real doubles instead of a cast pointer into the byte buffer; the doubles are taken
        // in the host's own format.
        if (p.holds(0, 16 * sizeof(double))) {
            double matrix[16];
            std::memcpy(matrix, p.at(0), sizeof matrix);
            builder->transform(matrix, false);
        } else {
            dropped(packet.id, "it holds no whole matrix");
        }
        break;
    case SetId:
    case SetFlags:
        if (!p.int32_at(0, value))
            dropped(packet.id, "it holds no value");
        else if (packet.id == SetId)
            builder->set_id(value);
        else
            builder->set_flags(value);
        break;
    case ArrayChunk:
    case LastArrayChunk:
        array_chunk(p, packet.id == LastArrayChunk);
        break;
    case BeginAnimation:
    case Attribute:
        animation_or_attribute(p, packet.id == BeginAnimation);
        break;
    case EndAnimation:
        builder->end_animation();
        break;
    default:
        break;
    }
    // Reached after dropped packets too: once the handshake is done, a bad scene packet costs only
    // itself.
    return 1;
}

// Until the handshake, what is left of its time from the stream's start; then the idle limit.
void set_read_timeout(tvkLive_link& link, std::chrono::steady_clock::time_point start)
{
    if (!link.socket)
        return;
    if (link.handshakeDone) {
        link.socket->set_timeout(link.idleTimeoutMs);
        return;
    }
    const auto spent =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    // With a limit of 10000 ms and 3500 spent, the next read gets 6500. Once the time is used up
    // the result is held at 1, because read_live_link_packet bounds a long packet only when the
    // time-out is above 0.
    link.socket->set_timeout(int(std::max<long long>(1, link.handshakeTimeoutMs - spent)));
}

} // namespace

bool dispatch_live_link_packet(tvkLive_link& link, tvkScene_api* builder, const char** error)
{
    link.builder = builder;
    // Must come before the loop: a handshake flag left from the last stream would open the gate at
    // once and select the idle limit, and a leftover array would take in this stream's chunks.
    link.reset_stream_state();
    LinkDispatcher dispatcher(link, builder);
    if (error)
        *error = nullptr;
    float fraction = 0.0f;
    int outcome = 1;
    if (link.socket)
        link.socket->set_busy_answer(live_link_busy_answer());
    // Fixed once for the stream, so packets sent ahead of the handshake do not win the peer more
    // time.
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        set_read_timeout(link, start);
        tvkLive_packet packet;
        const bool read = read_live_link_packet(link, packet);
        // The number of packets to come is unknown, so the bar only shows activity: it moves 0.01
        // per packet and starts again after about a hundred.
        fraction += 0.01f;
        if (fraction > 1.0f)
            fraction = 0.0f;
        // Called before the packet is handled, so the text shown is the one set by an earlier
        // packet.
        builder->progress(dispatcher.progressText.c_str(), fraction);
        if (!read) {
            builder->progress("Done", 1.0f);
            // A peer that never completed the handshake in time has sent nothing to import.
            if (link.timedOut && !link.handshakeDone)
                outcome = -1;
            break;
        }
        outcome = dispatcher.handle(packet);
        // Frees a long packet now instead of holding it through the next wait for data. Nothing
        // may keep a pointer into the payload past this line.
        link.longPacket.reset();
        if (outcome < 0)
            break;
    }
    // Every way out of the loop comes through here, so the array buffer is freed and the data
    // connection closed after a failed handshake as well as at a normal end.
    link.reset_stream_state();
    end_live_link_stream(link);
    if (error)
        *error = dispatcher.error;
    return outcome >= 0;
}
