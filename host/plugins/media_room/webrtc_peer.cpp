/*
 * Runs one WebRTC connection through a GStreamer pipeline: a publisher sends microphone and
 * camera, the other role receives a server's streams. start() builds the pipeline and connects the
 * handlers. These run on GStreamer's threads, share a PeerCore with the peer and pass events to
 * its callbacks as queued calls on the UI thread. A publisher's offer follows from webrtcbin's
 * negotiation signal and is completed by acceptAnswer(); a receiver starts with acceptOffer(),
 * which leads to an answer. Received tracks get their decoding branch in onPadAdded(). The methods
 * that change a running pipeline find its elements by the names in start()'s description.
 */
#include "host/plugins/media_room/webrtc_peer.h"

// GLib names a member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gst/gst.h>
#include <gst/rtp/gstrtphdrext.h>
#include <gst/sdp/sdp.h>
#include <gst/video/video.h>
#define GST_USE_UNSTABLE_API
#include <gst/webrtc/webrtc.h>
#pragma pop_macro("signals")

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>


#include <cmath>
#include <mutex>
#include <thread>

#include "kit/completer.h"

namespace host::media {

// What the streaming threads may touch: it outlives the pipeline and reaches the peer only on the UI
// thread, through a guarded pointer.
struct PeerCore {
  // Tested and cleared on the UI thread, so a call already queued when the peer dies finds null
  // here and does nothing.
  QPointer<WebrtcPeer> peer;
  // This and `webrtc` each hold a reference, taken in start() and released in the peer's
  // destructor. Both are null before start() has built the pipeline, which the peer's methods test
  // before they touch it.
  GstElement *pipeline = nullptr;
  GstElement *webrtc = nullptr;
  std::shared_ptr<VideoFrames> video;
  // Atomic because pad probes raise these counters on streaming threads while the peer's getters
  // read them from another thread.
  std::atomic<qint64> audioPackets{0};
  std::atomic<qint64> videoPackets{0};
  std::atomic<qint64> framesDecoded{0};
  // Set by the first decoded picture of any video track, so onVideoFrame is called at most once
  // for a peer.
  std::atomic<bool> frameSeen{false};
  // This and `outputDevice` are copied from the settings in the constructor, before a pipeline
  // exists, so onPadAdded() can read them on a streaming thread without a lock.
  bool testSources = false;
  QString outputDevice;

  // Runs `fn` with the peer on the UI thread, unless the peer is gone by then.
  template <class F>
  static void post(const std::shared_ptr<PeerCore> &core, F fn) {
    // The call is queued on the application object, not on the peer, because the peer may be
    // destroyed before its turn. The lambda's own reference keeps the core valid until then.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [core, fn = std::move(fn)]() mutable {
          if (WebrtcPeer *p = core->peer.data()) fn(p);
        },
        Qt::QueuedConnection);
  }
};

namespace {

// An id for a device, taken from the first of four properties that is present. A device without
// "node.name" but with "device.path" set to "/dev/video0" gets "/dev/video0". The order matters:
// changing it changes the ids, and an id kept in the settings would no longer match.
QString deviceIdOf(GstDevice *device) {
  GstStructure *props = gst_device_get_properties(device);
  QString id;
  if (props) {
    for (const char *key : {"node.name", "device.path", "object.path", "device.name"}) {
      if (const char *v = gst_structure_get_string(props, key)) {
        // The string belongs to `props`, so it is copied before the structure is freed.
        id = QString::fromUtf8(v);
        break;
      }
    }
    gst_structure_free(props);
  }
  // Reached with no properties, none of the four keys, or a key whose value is empty. The display
  // name then serves as the id, and two devices of the same name cannot be told apart.
  if (id.isEmpty()) {
    gchar *name = gst_device_get_display_name(device);
    id = QString::fromUtf8(name);
    g_free(name);
  }
  return id;
}

const char *deviceClassOf(kit::MediaDeviceKind kind) {
  switch (kind) {
    case kit::MediaDeviceKind::audioInput: return "Audio/Source";
    case kit::MediaDeviceKind::audioOutput: return "Audio/Sink";
    case kit::MediaDeviceKind::camera: return "Video/Source";
  }
  return "";
}

// The element of a listed device, or of the system default when the id is empty or not found.
GstElement *deviceElement(kit::MediaDeviceKind kind, const QString &id, const char *fallback, const char *name = nullptr) {
  GstElement *element = nullptr;
  // Ids are compared as deviceIdOf() makes them, the same as listMediaDevices() hands out. The
  // search ends at the first match that yields an element; a match that yields none leaves
  // `element` null, and the fallback is used if no later device fits.
  if (!id.isEmpty()) {
    GstDeviceMonitor *monitor = gst_device_monitor_new();
    gst_device_monitor_add_filter(monitor, deviceClassOf(kind), nullptr);
    if (gst_device_monitor_start(monitor)) {
      GList *found = gst_device_monitor_get_devices(monitor);
      for (GList *l = found; l && !element; l = l->next)
        if (deviceIdOf(GST_DEVICE(l->data)) == id) element = gst_device_create_element(GST_DEVICE(l->data), name);
      g_list_free_full(found, gst_object_unref);
      gst_device_monitor_stop(monitor);
    }
    gst_object_unref(monitor);
  }
  // The new element has a floating reference, which the bin it is added to takes over. A caller
  // that drops it instead must sink it first, as start() does with a microphone that does not
  // open. Null is possible when the fallback's plug-in is absent.
  return element ? element : gst_element_factory_make(fallback, name);
}

using CoreBox = std::shared_ptr<PeerCore>;

// GLib and GStreamer carry one raw pointer per callback, so each registration gets its own heap
// copy of the shared pointer. It keeps the core alive until the registration is destroyed. The two
// deleters differ only in the signature that closures and plain destroy notifiers expect.
CoreBox *box(const CoreBox &core) { return new CoreBox(core); }
void unbox(gpointer data, GClosure *) { delete static_cast<CoreBox *>(data); }
void unboxPlain(gpointer data) { delete static_cast<CoreBox *>(data); }

// G_CALLBACK erases the type of `fn`, so the compiler does not check it: its parameters must match
// the signal's, with the boxed core as the last one.
template <class Fn>
void connectSignal(GstElement *element, const char *signal, Fn fn, const CoreBox &core) {
  g_signal_connect_data(element, signal, G_CALLBACK(fn), box(core), unbox, GConnectFlags(0));
}

GstElement *make(const char *factory, const char *name = nullptr) { return gst_element_factory_make(factory, name); }

// Decibels to an amplitude from 0 to 1: 0 dB gives 1, -20 dB gives 0.1, and +6 dB, about 2, is
// clamped to 1. Minus infinity, the level of pure silence, and NaN give 0.
double linearOf(double dB) {
  if (!std::isfinite(dB)) return 0;
  return std::clamp(std::pow(10.0, dB / 20.0), 0.0, 1.0);
}

// Turns GStreamer's field names into the spelling of the WebRTC statistics: "packets-lost" becomes
// "packetsLost", and "ssrc" stays as it is.
QString camelOf(const char *kebab) {
  QString out;
  bool upper = false;
  for (const char *c = kebab; *c; ++c) {
    if (*c == '-') {
      upper = true;
      continue;
    }
    out += upper ? QChar(*c).toUpper() : QChar(*c);
    upper = false;
  }
  return out;
}

// Switches on the fundamental type, so that each registered enum type lands in the one enum case.
// Types without a case give an empty value, which reportOf() leaves out.
kit::Value valueOf(const GValue *v) {
  switch (G_TYPE_FUNDAMENTAL(G_VALUE_TYPE(v))) {
    case G_TYPE_BOOLEAN: return kit::Value(bool(g_value_get_boolean(v)));
    case G_TYPE_INT: return kit::Value(qint64(g_value_get_int(v)));
    case G_TYPE_UINT: return kit::Value(qint64(g_value_get_uint(v)));
    case G_TYPE_INT64: return kit::Value(qint64(g_value_get_int64(v)));
    case G_TYPE_UINT64: return kit::Value(qint64(g_value_get_uint64(v)));
    case G_TYPE_DOUBLE: return kit::Value(g_value_get_double(v));
    case G_TYPE_FLOAT: return kit::Value(double(g_value_get_float(v)));
    case G_TYPE_STRING: return kit::Value(QString::fromUtf8(g_value_get_string(v)));
    case G_TYPE_ENUM: {
      // The class reference keeps the enum's value table loaded while the nick is copied out of
      // it; it must be released on the way out.
      GEnumClass *klass = G_ENUM_CLASS(g_type_class_ref(G_VALUE_TYPE(v)));
      const GEnumValue *e = g_enum_get_value(klass, g_value_get_enum(v));
      kit::Value out = e ? kit::Value(QString::fromLatin1(e->value_nick)) : kit::Value();
      g_type_class_unref(klass);
      return out;
    }
    default: return {};
  }
}

// One entry of webrtcbin's statistics under the standard names.
kit::MediaStatsReport reportOf(const QString &id, const GstStructure *s) {
  kit::MediaStatsReport r;
  r.id = id;
  const int n = gst_structure_n_fields(s);
  for (int i = 0; i < n; ++i) {
    const char *field = gst_structure_nth_field_name(s, i);
    const GValue *v = gst_structure_get_value(s, field);
    if (G_VALUE_TYPE(v) == GST_TYPE_STRUCTURE) {
      // Packet loss is reported only inside the RTP source's own statistics.
      const GstStructure *inner = gst_value_get_structure(v);
      gint lost = 0;
      // The first nested structure with a loss count supplies it, and a count already in the
      // report is not replaced.
      if (inner && gst_structure_get_int(inner, "packets-lost", &lost) && !r.values.contains(QStringLiteral("packetsLost")))
        r.values.insert(QStringLiteral("packetsLost"), kit::Value(qint64(lost)));
      continue;
    }
    const kit::Value value = valueOf(v);
    if (value.isNull()) continue;
    // The type goes into its own member and not among the values. It arrives as an enum, so
    // valueOf() has already turned it into its nick, such as "candidate-pair".
    if (qstrcmp(field, "type") == 0) {
      r.type = value.asString();
      continue;
    }
    r.values.insert(camelOf(field), value);
  }
  if (r.type == QLatin1String("candidate-pair")) {
    // 1.22 names the two ends the wrong way round; it reports only the pair in use.
    const kit::Value local = r.values.value(QStringLiteral("localCandidateId"));
    // Both ends are read before either is written; inserting the first at once would lose the
    // value the second needs.
    const kit::Value remote = r.values.value(QStringLiteral("remoteCandidateId"));
    r.values.insert(QStringLiteral("localCandidateId"), remote);
    r.values.insert(QStringLiteral("remoteCandidateId"), local);
    r.values.insert(QStringLiteral("selected"), true);
    r.values.insert(QStringLiteral("nominated"), true);
    // Filled in only when the structure gave no state of its own.
    if (!r.values.contains(QStringLiteral("state"))) r.values.insert(QStringLiteral("state"), QStringLiteral("succeeded"));
  }
  return r;
}

// Counts RTP packets on a webrtcbin output pad. Packets may come singly or bundled in a list: a
// list of 5 adds 5, a single buffer adds 1. Counting calls instead would come out too low.
GstPadProbeReturn countBuffers(GstPad *, GstPadProbeInfo *info, gpointer data) {
  auto *counter = static_cast<std::atomic<qint64> *>(data);
  if (GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER_LIST)
    *counter += gst_buffer_list_length(GST_PAD_PROBE_INFO_BUFFER_LIST(info));
  else
    ++*counter;
  return GST_PAD_PROBE_OK;
}

// A synchronous handler, run on whichever thread posts the message. Nothing here reads the bus
// queue, so each message is dealt with on the spot and dropped, which makes this handler
// responsible for releasing it.
GstBusSyncReply busMessage(GstBus *, GstMessage *message, gpointer data) {
  const CoreBox &core = *static_cast<CoreBox *>(data);
  switch (GST_MESSAGE_TYPE(message)) {
    case GST_MESSAGE_ELEMENT: {
      const GstStructure *s = gst_message_get_structure(message);
      if (!s || !gst_structure_has_name(s, "level")) break;
      const GValue *rms = gst_structure_get_value(s, "rms");
      G_GNUC_BEGIN_IGNORE_DEPRECATIONS
      auto *array = rms && G_VALUE_HOLDS(rms, g_value_array_get_type()) ? static_cast<GValueArray *>(g_value_get_boxed(rms)) : nullptr;
      // The level element reports one RMS value per channel and the loudest one counts: -20 dB and
      // -40 dB give a level of 0.1. Without an array this stays at minus infinity, which
      // linearOf() turns into 0.
      double loudest = -INFINITY;
      for (guint i = 0; array && i < array->n_values; ++i) loudest = std::max(loudest, g_value_get_double(g_value_array_get_nth(array, i)));
      G_GNUC_END_IGNORE_DEPRECATIONS
      const double level = linearOf(loudest);
      PeerCore::post(core, [level](WebrtcPeer *p) {
        if (p->onAudioLevel) p->onAudioLevel(level);
      });
      break;
    }
    case GST_MESSAGE_ERROR: {
      GError *error = nullptr;
      gchar *debug = nullptr;
      gst_message_parse_error(message, &error, &debug);
      // The text is copied before the error that owns it is cleared.
      const QString why = QString::fromUtf8(error ? error->message : "media pipeline error");
      g_clear_error(&error);
      g_free(debug);
      PeerCore::post(core, [why](WebrtcPeer *p) {
        if (p->onFailure) p->onFailure(why);
      });
      break;
    }
    default: break;
  }
  gst_message_unref(message);
  return GST_BUS_DROP;
}

void onNegotiationNeeded(GstElement *, gpointer data) {
  PeerCore::post(*static_cast<CoreBox *>(data), [](WebrtcPeer *p) { p->negotiationNeeded(); });
}

// `candidate` is valid only during the signal, so its text is copied before the queued call is
// made. `mline` is the index of the media section the candidate belongs to, and the other side
// needs both.
void onIceCandidate(GstElement *, guint mline, gchar *candidate, gpointer data) {
  const QString text = QString::fromUtf8(candidate);
  PeerCore::post(*static_cast<CoreBox *>(data), [mline, text](WebrtcPeer *p) {
    if (p->onCandidate) p->onCandidate(int(mline), text);
  });
}

// A change notification carries no value, so the state is read back from the element. Only
// completion is passed on.
void onGatheringState(GstElement *webrtc, GParamSpec *, gpointer data) {
  GstWebRTCICEGatheringState state;
  g_object_get(webrtc, "ice-gathering-state", &state, nullptr);
  if (state != GST_WEBRTC_ICE_GATHERING_STATE_COMPLETE) return;
  PeerCore::post(*static_cast<CoreBox *>(data), [](WebrtcPeer *p) {
    if (p->onGatheringDone) p->onGatheringDone();
  });
}

// Reports a failed connection only. A passing state such as disconnected is not treated as a
// failure, since the connection may recover from it.
void onConnectionState(GstElement *webrtc, GParamSpec *, gpointer data) {
  GstWebRTCPeerConnectionState state;
  g_object_get(webrtc, "connection-state", &state, nullptr);
  if (state != GST_WEBRTC_PEER_CONNECTION_STATE_FAILED) return;
  PeerCore::post(*static_cast<CoreBox *>(data), [](WebrtcPeer *p) {
    if (p->onFailure) p->onFailure(QStringLiteral("the media connection failed"));
  });
}

void onPadAdded(GstElement *, GstPad *pad, gpointer data) {
  // webrtcbin has sink pads for sent media too; only its source pads carry received media.
  if (GST_PAD_DIRECTION(pad) != GST_PAD_SRC) return;
  // Built right here: the pad's data flows as soon as this returns.
  const CoreBox &core = *static_cast<CoreBox *>(data);
  // The pad may not have fixed caps yet; the query then gives what it can produce, which is enough
  // to tell audio from video.
  GstCaps *caps = gst_pad_get_current_caps(pad);
  if (!caps) caps = gst_pad_query_caps(pad, nullptr);
  const GstStructure *s = gst_caps_get_structure(caps, 0);
  const char *media = gst_structure_get_string(s, "media");
  const bool audio = media && qstrcmp(media, "audio") == 0;
  const bool video = media && qstrcmp(media, "video") == 0;
  // `media` points into the caps, so both comparisons had to be finished before this line.
  gst_caps_unref(caps);
  GstElement *pipeline = core->pipeline;
  GstElement *first = nullptr;
  if (audio) {
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), countBuffers, &core->audioPackets, nullptr);
    const bool test = core->testSources;
    GstElement *depay = make("rtpopusdepay"), *dec = make("opusdec"), *conv = make("audioconvert"), *level = make("level");
    GstElement *resample = make("audioresample");
    GstElement *sink = test ? make("fakesink") : deviceElement(kit::MediaDeviceKind::audioOutput, core->outputDevice, "autoaudiosink");
    // Without an audio output the track is still decoded and measured, so packet counts and audio
    // levels keep coming.
    if (!sink) sink = make("fakesink");
    g_object_set(level, "interval", guint64(100 * GST_MSECOND), "post-messages", TRUE, nullptr);
    // Test runs take the sound as fast as it arrives; a real output plays it by the clock.
    g_object_set(sink, "sync", test ? FALSE : TRUE, nullptr);
    gst_bin_add_many(GST_BIN(pipeline), depay, dec, conv, level, resample, sink, nullptr);
    gst_element_link_many(depay, dec, conv, level, resample, sink, nullptr);
    // Started from the sink back to the depayloader, so that each element is ready before the one
    // ahead of it can push data. An element added to a running pipeline does not take on its state
    // by itself.
    for (GstElement *e : {sink, resample, level, conv, dec, depay}) gst_element_sync_state_with_parent(e);
    first = depay;
  } else if (video) {
    gst_pad_add_probe(pad, GstPadProbeType(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_BUFFER_LIST), countBuffers, &core->videoPackets, nullptr);
    GstElement *depay = make("rtpvp8depay"), *dec = make("vp8dec"), *conv = make("videoconvert");
    GstElement *sink = makeFrameSink(core->video);
    gst_bin_add_many(GST_BIN(pipeline), depay, dec, conv, sink, nullptr);
    gst_element_link_many(depay, dec, conv, sink, nullptr);
    GstPad *decoded = gst_element_get_static_pad(dec, "src");
    // Placed behind the decoder, so this counts pictures, where the probe on `pad` counts packets.
    // One picture may take several packets, and packets may arrive without giving a picture.
    gst_pad_add_probe(
        decoded, GST_PAD_PROBE_TYPE_BUFFER,
        [](GstPad *, GstPadProbeInfo *, gpointer d) -> GstPadProbeReturn {
          const CoreBox &c = *static_cast<CoreBox *>(d);
          ++c->framesDecoded;
          // exchange() returns the old value, so only the first picture sees false and queues the
          // call.
          if (!c->frameSeen.exchange(true)) {
            PeerCore::post(c, [](WebrtcPeer *peer) {
              if (peer->onVideoFrame) peer->onVideoFrame();
            });
          }
          return GST_PAD_PROBE_OK;
        },
        box(core), unboxPlain);
    gst_object_unref(decoded);
    for (GstElement *e : {sink, conv, dec, depay}) gst_element_sync_state_with_parent(e);
    first = depay;
  } else {
    // A pad left unlinked would answer its data with a not-linked error, which can stop the
    // stream. Media of another kind is therefore swallowed.
    GstElement *sink = make("fakesink");
    gst_bin_add(GST_BIN(pipeline), sink);
    gst_element_sync_state_with_parent(sink);
    first = sink;
  }
  // Linked last, when the whole branch is built and its elements have been started.
  GstPad *sinkPad = gst_element_get_static_pad(first, "sink");
  gst_pad_link(pad, sinkPad);
  gst_object_unref(sinkPad);
}

// What a promise callback needs. `offer` has two uses: for descriptionCreated() it says which kind
// was asked for, for remoteSet() whether the description just applied was an offer. freeWork()
// deletes it as the promise's destroy notifier, so the callbacks must not.
struct DescriptionWork {
  CoreBox core;
  bool offer;
};

// Receives the offer or answer, makes it the local description and then hands its text to the peer
// for sending. Runs on a GStreamer thread.
void descriptionCreated(GstPromise *promise, gpointer data) {
  auto *work = static_cast<DescriptionWork *>(data);
  const GstStructure *reply = gst_promise_get_reply(promise);
  GstWebRTCSessionDescription *description = nullptr;
  // The reply belongs to the promise, but this getter returns a copy of the description. It stays
  // valid after the promise is released and must be freed here.
  if (reply) gst_structure_get(reply, work->offer ? "offer" : "answer", GST_TYPE_WEBRTC_SESSION_DESCRIPTION, &description, nullptr);
  gst_promise_unref(promise);
  if (!description) {
    PeerCore::post(work->core, [](WebrtcPeer *p) {
      if (p->onFailure) p->onFailure(QStringLiteral("the media description could not be made"));
    });
    return;
  }
  // Emitted before the text is posted, so the request to apply the description locally is made
  // before the peer can send it to the other side. No promise is passed, so the outcome of this
  // step is not awaited.
  g_signal_emit_by_name(work->core->webrtc, "set-local-description", description, nullptr);
  gchar *text = gst_sdp_message_as_text(description->sdp);
  const QString sdp = QString::fromUtf8(text);
  g_free(text);
  gst_webrtc_session_description_free(description);
  PeerCore::post(work->core, [sdp](WebrtcPeer *p) {
    if (p->onLocalDescription) p->onLocalDescription(sdp);
  });
}

void freeWork(gpointer data) { delete static_cast<DescriptionWork *>(data); }

// Returns at once; the result arrives in descriptionCreated(). Called on the UI thread for an
// offer and on a GStreamer thread for an answer.
void createDescription(const CoreBox &core, bool offer) {
  GstPromise *promise = gst_promise_new_with_change_func(descriptionCreated, new DescriptionWork{core, offer}, freeWork);
  g_signal_emit_by_name(core->webrtc, offer ? "create-offer" : "create-answer", nullptr, promise);
}

// Runs when webrtcbin has dealt with the remote description. An answer can be created only after
// the offer is in place, which is why that step waits here and does not follow the emission in
// acceptOffer(). After a remote answer nothing is left to do.
void remoteSet(GstPromise *promise, gpointer data) {
  auto *work = static_cast<DescriptionWork *>(data);
  gst_promise_unref(promise);
  // A subscriber answers the offer it was given.
  if (work->offer) createDescription(work->core, false);
}

// Returns null when the text does not parse. Otherwise the result owns the parsed message, and the
// caller frees both with gst_webrtc_session_description_free().
GstWebRTCSessionDescription *descriptionOf(const QString &sdp, GstWebRTCSDPType type) {
  GstSDPMessage *message = nullptr;
  gst_sdp_message_new_from_text(sdp.toUtf8().constData(), &message);
  if (!message) return nullptr;
  return gst_webrtc_session_description_new(type, message);
}

}  // namespace

// The devices present at the moment of the call. The list is also empty when GStreamer is not
// usable, so an empty result alone does not prove that no device is connected.
QList<kit::MediaDevice> listMediaDevices(kit::MediaDeviceKind kind) {
  QList<kit::MediaDevice> out;
  if (!mediaEngineReady(nullptr)) return out;
  GstDeviceMonitor *monitor = gst_device_monitor_new();
  gst_device_monitor_add_filter(monitor, deviceClassOf(kind), nullptr);
  if (gst_device_monitor_start(monitor)) {
    GList *found = gst_device_monitor_get_devices(monitor);
    for (GList *l = found; l; l = l->next) {
      auto *device = GST_DEVICE(l->data);
      gchar *label = gst_device_get_display_name(device);
      out.append({deviceIdOf(device), QString::fromUtf8(label), kind});
      g_free(label);
    }
    // The list owns a reference to each device, so both the list and its entries are released.
    g_list_free_full(found, gst_object_unref);
    gst_device_monitor_stop(monitor);
  }
  gst_object_unref(monitor);
  return out;
}

// Checks once per process that GStreamer starts and that the listed elements exist. Callers on
// other threads wait for the first check, and its outcome is final: a plug-in installed later
// counts only after a restart. On success `why` is overwritten with an empty string, so start()
// also clears its caller's error text.
bool mediaEngineReady(QString *why) {
  static std::once_flag once;
  static bool ready = false;
  static QString reason;
  std::call_once(once, [] {
    GError *error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
      reason = QString::fromUtf8(error ? error->message : "GStreamer cannot start");
      g_clear_error(&error);
      return;
    }
    for (const char *f : {"webrtcbin", "opusenc", "opusdec", "rtpopuspay", "rtpopusdepay", "vp8enc", "vp8dec", "rtpvp8pay",
                          "rtpvp8depay", "level", "volume", "valve", "audiotestsrc", "videotestsrc", "appsink", "nicesrc"}) {
      GstElementFactory *factory = gst_element_factory_find(f);
      if (!factory) {
        // The check ends at the first missing element, so the reason names just that one.
        reason = QStringLiteral("the media element %1 is not installed").arg(QLatin1String(f));
        return;
      }
      gst_object_unref(factory);
    }
    ready = true;
  });
  if (why) *why = reason;
  return ready;
}

void warmUpMediaEngine() {
  static std::once_flag once;
  std::call_once(once, [] {
    // All of it off the UI thread: starting GStreamer, loading the plug-ins a connection is built of
    // and the DTLS certificate each take a noticeable part of a second the first time in a process.
    std::thread([] {
      if (!mediaEngineReady(nullptr)) return;
      for (const char *f : {"webrtcbin", "nicesrc", "nicesink", "dtlssrtpenc", "srtpenc", "rtpbin", "opusenc", "opusdec",
                            "rtpopuspay", "rtpopusdepay", "vp8enc", "vp8dec", "rtpvp8pay", "rtpvp8depay", "level", "volume",
                            "valve", "audiotestsrc", "videotestsrc", "audioconvert", "audioresample", "videoconvert",
                            "videoscale", "videorate", "appsink"}) {
        // Creating an element loads its plug-in, which stays loaded after the element is dropped.
        // An element that cannot be made is skipped, as this is only preparation.
        if (GstElement *e = gst_element_factory_make(f, nullptr)) gst_object_unref(e);
      }
      // The DTLS elements share one certificate, made on first use.
      if (GstElement *dtls = gst_element_factory_make("dtlsdec", nullptr)) {
        gchar *pem = nullptr;
        g_object_get(dtls, "pem", &pem, nullptr);
        g_free(pem);
        gst_object_unref(dtls);
      }
    }).detach();
  });
}

// No pipeline yet: this only fills the core. The values come from the member `settings`, because
// `s` has been moved from by then.
WebrtcPeer::WebrtcPeer(Role r, PeerSettings s, std::shared_ptr<VideoFrames> video, QObject *parent)
    : QObject(parent), role(r), settings(std::move(s)), core(std::make_shared<PeerCore>()) {
  core->peer = this;
  core->video = std::move(video);
  core->testSources = settings.testSources;
  core->outputDevice = settings.audioOutputDevice;
}

// The order matters. First the callbacks and the guarded pointer are cleared, so that queued calls
// have no effect. Then the pipeline goes to NULL, which stops its streaming threads, and only then
// are the elements released.
WebrtcPeer::~WebrtcPeer() {
  onLocalDescription = nullptr;
  onCandidate = nullptr;
  onGatheringDone = nullptr;
  onAudioLevel = nullptr;
  onFailure = nullptr;
  onVideoFrame = nullptr;
  core->peer = nullptr;
  if (core->pipeline) {
    gst_element_set_state(core->pipeline, GST_STATE_NULL);
    if (GstBus *bus = gst_element_get_bus(core->pipeline)) {
      // Removing the handler also deletes its boxed core. That box is part of a cycle, since the
      // core holds the pipeline, the pipeline its bus, and the bus the box.
      gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
      gst_object_unref(bus);
    }
    g_signal_handlers_disconnect_matched(core->webrtc, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, nullptr);
    gst_object_unref(core->webrtc);
    gst_object_unref(core->pipeline);
    core->webrtc = nullptr;
    core->pipeline = nullptr;
  }
}

// Builds the pipeline for the role, connects the handlers, adds a publisher's microphone and sets
// everything playing. On a failure after the core has taken the pipeline, the pipeline stays there
// and the destructor takes it down.
bool WebrtcPeer::start(QString *error) {
  if (!mediaEngineReady(error)) return false;
  GError *parseError = nullptr;
  QString description;
  // In the publisher's chain `mute` comes before `level`, so a muted microphone measures as
  // silent, while `micvalve` comes after it, so levels continue when sending is off. The camera is
  // split at `vtee`: `camvalve` starts closed and holds back only the encoded branch, not the self
  // view. The leaky queues discard old pictures, so a slow branch does not hold up the camera.
  // Other methods look elements up by these names, so a rename must be made in both places.
  if (role == Role::publisher) {
    // Audio always; the camera's branch waits for its source (enableCamera).
    description = QStringLiteral(
        "webrtcbin name=webrtc bundle-policy=max-bundle latency=100 "
        "audioconvert name=aconv ! audioresample ! audio/x-raw,rate=48000,channels=1 ! volume name=mute ! "
        "level name=level interval=100000000 post-messages=true audio-level-meta=true ! valve name=micvalve drop=false ! "
        "opusenc frame-size=20 bitrate=%1 dtx=%2 ! rtpopuspay name=apay pt=111 ! "
        "application/x-rtp,media=audio,encoding-name=OPUS,payload=111 ! queue ! webrtc. "
        "videoconvert name=vconv ! videoscale ! videorate ! capsfilter name=vcaps ! tee name=vtee "
        "vtee. ! queue leaky=downstream max-size-buffers=2 ! valve name=camvalve drop=true ! "
        "vp8enc name=venc deadline=1 cpu-used=8 target-bitrate=450000 keyframe-max-dist=60 error-resilient=partitions ! "
        "rtpvp8pay name=vpay pt=96 picture-id-mode=15-bit ! application/x-rtp,media=video,encoding-name=VP8,payload=96 ! queue ! webrtc. "
        "vtee. ! queue leaky=downstream max-size-buffers=1 ! videoconvert ! fakesink name=selfslot")
                      .arg(settings.audio.maxBitrate)
                      .arg(settings.audio.dtx ? QStringLiteral("true") : QStringLiteral("false"));
  } else {
    description = QStringLiteral("webrtcbin name=webrtc bundle-policy=max-bundle latency=100");
  }
  GstElement *pipeline = gst_parse_launch(description.toUtf8().constData(), &parseError);
  // The parser can return a pipeline and an error together, for example when a link could not be
  // made. Such a partial pipeline is released and counts as a failure.
  if (!pipeline || parseError) {
    if (error) *error = QString::fromUtf8(parseError ? parseError->message : "the media pipeline cannot be built");
    g_clear_error(&parseError);
    if (pipeline) gst_object_unref(pipeline);
    return false;
  }
  if (!GST_IS_PIPELINE(pipeline)) {
    // A description of one element parses to that element alone.
    GstElement *element = pipeline;
    pipeline = gst_pipeline_new(nullptr);
    gst_bin_add(GST_BIN(pipeline), element);
  }
  core->pipeline = pipeline;
  core->webrtc = gst_bin_get_by_name(GST_BIN(pipeline), "webrtc");

  GstBus *bus = gst_element_get_bus(pipeline);
  // Installed before the pipeline changes state, so that errors raised while it starts are
  // reported too.
  gst_bus_set_sync_handler(bus, busMessage, box(core), unboxPlain);
  gst_object_unref(bus);

  GstWebRTCICE *ice = nullptr;
  g_object_get(core->webrtc, "ice-agent", &ice, nullptr);
  if (ice) {
    // No port mapping requests to the network's router.
    if (g_object_class_find_property(G_OBJECT_GET_CLASS(ice), "agent")) {
      GObject *agent = nullptr;
      g_object_get(ice, "agent", &agent, nullptr);
      if (agent && g_object_class_find_property(G_OBJECT_GET_CLASS(agent), "upnp")) g_object_set(agent, "upnp", FALSE, nullptr);
      if (agent) g_object_unref(agent);
    }
    // Once a local address has been added, the agent gathers candidates on the added addresses
    // alone instead of on all interfaces. This must come before gathering starts.
    if (settings.loopbackOnly) {
      gboolean added = FALSE;
      g_signal_emit_by_name(ice, "add-local-ip-address", "127.0.0.1", &added);
    }
    gst_object_unref(ice);
  }

  // The handlers are connected before the pipeline plays, so that no early signal is missed.
  connectSignal(core->webrtc, "on-ice-candidate", onIceCandidate, core);
  connectSignal(core->webrtc, "notify::ice-gathering-state", onGatheringState, core);
  connectSignal(core->webrtc, "notify::connection-state", onConnectionState, core);
  if (role == Role::publisher) {
    // Both tracks send only; the camera's has no caps until its source comes, so it states its codec.
    GArray *transceivers = nullptr;
    g_signal_emit_by_name(core->webrtc, "get-transceivers", &transceivers);
    for (guint i = 0; transceivers && i < transceivers->len; ++i) {
      auto *t = g_array_index(transceivers, GstWebRTCRTPTransceiver *, i);
      g_object_set(t, "direction", GST_WEBRTC_RTP_TRANSCEIVER_DIRECTION_SENDONLY, nullptr);
      // Transceivers are in the order in which the description links its branches to webrtcbin: 0
      // is the audio, 1 the camera.
      if (i == 1) {
        // The server tells the bundled streams apart by the SSRC the offer announces.
        const guint ssrc = g_random_int();
        GstElement *vpay = gst_bin_get_by_name(GST_BIN(pipeline), "vpay");
        // The payloader and the codec preferences get the same number: the first stamps it on the
        // packets, the second puts it into the offer. If they differed, the packets would not
        // match what was announced.
        g_object_set(vpay, "ssrc", ssrc, nullptr);
        gst_object_unref(vpay);
        GstCaps *vp8 = gst_caps_from_string("application/x-rtp,media=video,encoding-name=VP8,payload=96,clock-rate=90000");
        gst_caps_set_simple(vp8, "ssrc", G_TYPE_UINT, ssrc, nullptr);
        g_object_set(t, "codec-preferences", vp8, nullptr);
        gst_caps_unref(vp8);
      }
    }
    if (transceivers) g_array_unref(transceivers);
    connectSignal(core->webrtc, "on-negotiation-needed", onNegotiationNeeded, core);
    GstElement *pay = gst_bin_get_by_name(GST_BIN(pipeline), "apay");
    // Sends each packet's audio level in its RTP header, which lets a server see who is speaking
    // without decoding. The value comes from the metadata that `audio-level-meta=true` makes the
    // level element attach. When the extension is not available the call goes on without it.
    if (GstRTPHeaderExtension *ext = gst_rtp_header_extension_create_from_uri("urn:ietf:params:rtp-hdrext:ssrc-audio-level")) {
      gst_rtp_header_extension_set_id(ext, 1);
      g_signal_emit_by_name(pay, "add-extension", ext);
      gst_object_unref(ext);
    }
    gst_object_unref(pay);
    // The self view: the camera's picture before it is encoded.
    GstElement *slot = gst_bin_get_by_name(GST_BIN(pipeline), "selfslot");
    GstPad *slotPad = gst_element_get_static_pad(slot, "sink");
    GstPad *upstream = gst_pad_get_peer(slotPad);
    // Despite its name, `caps` is the element that feeds the placeholder, the videoconvert at the
    // end of the self view's branch.
    GstElement *caps = gst_pad_get_parent_element(upstream);
    gst_element_unlink(caps, slot);
    gst_bin_remove(GST_BIN(pipeline), slot);
    GstElement *sink = makeFrameSink(core->video);
    gst_bin_add(GST_BIN(pipeline), sink);
    gst_element_link(caps, sink);
    gst_object_unref(caps);
    gst_object_unref(upstream);
    gst_object_unref(slotPad);
    gst_object_unref(slot);

    // Silence stands in for a microphone the computer does not have, so that the call still connects;
    // the call screen tells the person there is none.
    const auto silence = [] {
      GstElement *quiet = make("audiotestsrc");
      if (!quiet) return quiet;
      // A live source produces its samples at the pace of the clock, as a microphone would;
      // otherwise it would deliver them as fast as they are taken.
      g_object_set(quiet, "is-live", TRUE, nullptr);
      gst_util_set_object_arg(G_OBJECT(quiet), "wave", "silence");
      return quiet;
    };
    GstElement *source = nullptr;
    if (settings.testSources) {
      source = settings.testMicrophone ? make("audiotestsrc") : silence();
      if (source && settings.testMicrophone) g_object_set(source, "is-live", TRUE, "freq", 440.0, "volume", 0.4, nullptr);
    } else if (listMediaDevices(kit::MediaDeviceKind::audioInput).isEmpty()) {
      source = silence();
    } else {
      source = deviceElement(kit::MediaDeviceKind::audioInput, settings.audioInputDevice, "autoaudiosrc");
      // A microphone that cannot be opened is no microphone either.
      if (source && gst_element_set_state(source, GST_STATE_READY) == GST_STATE_CHANGE_FAILURE) {
        gst_element_set_state(source, GST_STATE_NULL);
        // The element was not added to a bin and its reference is still floating. Sinking it first
        // turns that into an ordinary reference, which the unref then releases. It must be in the
        // NULL state before that.
        gst_object_unref(gst_object_ref_sink(source));
        source = silence();
      }
    }
    if (!source) {
      if (error) *error = QStringLiteral("no microphone source");
      return false;
    }
    GstElement *conv = gst_bin_get_by_name(GST_BIN(pipeline), "aconv");
    gst_bin_add(GST_BIN(pipeline), source);
    gst_element_link(source, conv);
    gst_object_unref(conv);
  } else {
    connectSignal(core->webrtc, "pad-added", onPadAdded, core);
  }
  // Only an outright failure is caught here, as the change may finish later on other threads.
  // Errors after this point reach the peer through busMessage() and onFailure.
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) {
    if (error) *error = QStringLiteral("the media pipeline cannot start");
    return false;
  }
  return true;
}

// Makes one offer per peer. webrtcbin may signal the need more than once, and `offered` stops a
// second offer. Being queued, the call may also come when there is no webrtcbin to ask.
void WebrtcPeer::negotiationNeeded() {
  if (role != Role::publisher || offered || !core->webrtc) return;
  offered = true;
  createDescription(core, true);
}

// Muting replaces the sound with silence and the encoder keeps running, whereas
// setAudioSending(false) stops the flow to the encoder. Only a publisher's pipeline has the
// element, so for the other role this does nothing.
void WebrtcPeer::setAudioMuted(bool muted) {
  if (!core->pipeline) return;
  GstElement *volume = gst_bin_get_by_name(GST_BIN(core->pipeline), "mute");
  if (!volume) return;
  g_object_set(volume, "mute", muted ? TRUE : FALSE, nullptr);
  gst_object_unref(volume);
}

// Closes the valve behind the level meter, so onAudioLevel still follows the microphone while
// nothing is sent.
void WebrtcPeer::setAudioSending(bool sending) {
  if (!core->pipeline) return;
  GstElement *valve = gst_bin_get_by_name(GST_BIN(core->pipeline), "micvalve");
  if (!valve) return;
  g_object_set(valve, "drop", sending ? FALSE : TRUE, nullptr);
  gst_object_unref(valve);
}

// Sets size, rate and bitrate, adds the camera if there is none yet, opens the valve and asks for
// a key frame. Calling it again while the camera is on applies new options to the same source. A
// false return without an error text means the wrong role or a peer not started.
bool WebrtcPeer::enableCamera(const kit::CameraCaptureOptions &options, QString *error) {
  if (role != Role::publisher || !core->pipeline) return false;
  GstBin *bin = GST_BIN(core->pipeline);
  GstElement *capsfilter = gst_bin_get_by_name(bin, "vcaps");
  // These caps sit behind videoscale and videorate, which adapt the camera's pictures to them.
  // With 640, 360 and 30 the branches get 640x360 at 30/1 pictures a second, whatever mode the
  // camera itself delivers.
  GstCaps *caps = gst_caps_new_simple("video/x-raw", "width", G_TYPE_INT, options.width, "height", G_TYPE_INT, options.height,
                                      "framerate", GST_TYPE_FRACTION, options.frameRate, 1, nullptr);
  g_object_set(capsfilter, "caps", caps, nullptr);
  gst_caps_unref(caps);
  gst_object_unref(capsfilter);
  GstElement *encoder = gst_bin_get_by_name(bin, "venc");
  g_object_set(encoder, "target-bitrate", options.maxBitrate, nullptr);
  // The source is found again by the name given on creation. It stays in the pipeline after
  // disableCamera(), so turning the camera on again must not add a second one.
  GstElement *existing = gst_bin_get_by_name(bin, "camera");
  if (!existing) {
    GstElement *source = nullptr;
    if (settings.testSources) {
      source = make("videotestsrc", "camera");
      if (source) g_object_set(source, "is-live", TRUE, "pattern", 18 /* ball */, nullptr);
    } else {
      source = deviceElement(kit::MediaDeviceKind::camera, settings.cameraDevice, "autovideosrc", "camera");
    }
    // The new caps and bitrate are already set at this point, but the valve has not been opened by
    // this call and `camera` is not set.
    if (!source) {
      gst_object_unref(encoder);
      if (error) *error = QStringLiteral("no camera source");
      return false;
    }
    GstElement *conv = gst_bin_get_by_name(bin, "vconv");
    gst_bin_add(bin, source);
    gst_element_link(source, conv);
    // The pipeline is already running, and a source added to it stays stopped until it is given
    // the same state.
    gst_element_sync_state_with_parent(source);
    gst_object_unref(conv);
  } else {
    gst_object_unref(existing);
  }
  GstElement *valve = gst_bin_get_by_name(bin, "camvalve");
  g_object_set(valve, "drop", FALSE, nullptr);
  gst_object_unref(valve);
  // Receivers can only start decoding from a key frame.
  GstPad *in = gst_element_get_static_pad(encoder, "sink");
  gst_pad_send_event(in, gst_video_event_new_downstream_force_key_unit(GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE, TRUE, 0));
  gst_object_unref(in);
  gst_object_unref(encoder);
  camera = true;
  return true;
}

// Stops the camera's pictures from reaching the encoder. The source remains in the pipeline, ready
// for the next enableCamera().
void WebrtcPeer::disableCamera() {
  camera = false;
  if (!core->pipeline) return;
  GstElement *valve = gst_bin_get_by_name(GST_BIN(core->pipeline), "camvalve");
  if (valve) {
    g_object_set(valve, "drop", TRUE, nullptr);
    gst_object_unref(valve);
  }
  if (core->video) core->video->clear();
}

// Refuses each request, so the microphone chosen in start() serves for the whole life of the peer.
bool WebrtcPeer::switchAudioInput(const QString &, QString *error) {
  if (error) *error = QStringLiteral("switching the microphone during a call is not supported");
  return false;
}

// Starts the receiving side. Applying the offer leads to remoteSet(), which asks for an answer;
// descriptionCreated() then delivers it through onLocalDescription. An unreadable offer is
// reported at once, inside this call, unlike failures that come from GStreamer's threads.
void WebrtcPeer::acceptOffer(const QString &sdp) {
  if (!core->webrtc) return;
  GstWebRTCSessionDescription *offer = descriptionOf(sdp, GST_WEBRTC_SDP_TYPE_OFFER);
  if (!offer) {
    if (onFailure) onFailure(QStringLiteral("the media server's offer cannot be read"));
    return;
  }
  GstPromise *promise = gst_promise_new_with_change_func(remoteSet, new DescriptionWork{core, true}, freeWork);
  g_signal_emit_by_name(core->webrtc, "set-remote-description", offer, promise);
  gst_webrtc_session_description_free(offer);
}

// Completes the exchange begun by negotiationNeeded(). The work item carries false, so remoteSet()
// does not go on to create an answer.
void WebrtcPeer::acceptAnswer(const QString &sdp) {
  if (!core->webrtc) return;
  GstWebRTCSessionDescription *answer = descriptionOf(sdp, GST_WEBRTC_SDP_TYPE_ANSWER);
  if (!answer) {
    if (onFailure) onFailure(QStringLiteral("the media server's answer cannot be read"));
    return;
  }
  GstPromise *promise = gst_promise_new_with_change_func(remoteSet, new DescriptionWork{core, false}, freeWork);
  g_signal_emit_by_name(core->webrtc, "set-remote-description", answer, promise);
  gst_webrtc_session_description_free(answer);
}

// An empty candidate, which signalling uses to mark the end of the list, is not passed on. A
// candidate that comes before start() is dropped and not kept for later.
void WebrtcPeer::addRemoteCandidate(int mline, const QString &candidate) {
  if (!core->webrtc || candidate.isEmpty()) return;
  g_signal_emit_by_name(core->webrtc, "add-ice-candidate", guint(mline), candidate.toUtf8().constData());
}

namespace {
// Holds no core and no peer: a statistics request depends only on its completer, which the waiting
// coroutine shares.
struct StatsWork {
  std::shared_ptr<kit::Completer<QList<kit::MediaStatsReport>>> done;
};

// Called for each field of the reply; the field's name becomes the report's id. Returning TRUE for
// fields that are not structures skips them, where FALSE would end the whole walk.
gboolean collectReport(GQuark field, const GValue *value, gpointer data) {
  auto *out = static_cast<QList<kit::MediaStatsReport> *>(data);
  if (G_VALUE_TYPE(value) != GST_TYPE_STRUCTURE) return TRUE;
  out->append(reportOf(QString::fromUtf8(g_quark_to_string(field)), gst_value_get_structure(value)));
  return TRUE;
}

void statsArrived(GstPromise *promise, gpointer data) {
  auto *work = static_cast<StatsWork *>(data);
  QList<kit::MediaStatsReport> reports;
  // The reply belongs to the promise, so the reports are copied out of it before the release.
  // Without a reply the list stays empty.
  if (const GstStructure *reply = gst_promise_get_reply(promise)) gst_structure_foreach(reply, collectReport, &reports);
  gst_promise_unref(promise);
  // Does not go through PeerCore::post(), which would skip the call once the peer is gone and
  // leave the waiting coroutine without a result.
  QMetaObject::invokeMethod(QCoreApplication::instance(), [done = work->done, reports] { done->complete(reports); }, Qt::QueuedConnection);
}
void freeStatsWork(gpointer data) { delete static_cast<StatsWork *>(data); }
}  // namespace

// Asks webrtcbin for its statistics and suspends until statsArrived() completes the request on the
// UI thread. Before start() the result is an empty list. No member is used after the wait, so the
// coroutine does not need the peer when it resumes.
kit::Task<QList<kit::MediaStatsReport>> WebrtcPeer::statistics() {
  if (!core->webrtc) co_return QList<kit::MediaStatsReport>{};
  auto done = std::make_shared<kit::Completer<QList<kit::MediaStatsReport>>>();
  GstPromise *promise = gst_promise_new_with_change_func(statsArrived, new StatsWork{done}, freeStatsWork);
  g_signal_emit_by_name(core->webrtc, "get-stats", nullptr, promise);
  auto waiting = done->future();
  co_return co_await waiting;
}

// The three counters are raised only by probes that onPadAdded() installs, and a publisher does
// not connect that handler, so for a publisher they stay 0.
qint64 WebrtcPeer::audioPacketsReceived() const { return core->audioPackets; }
qint64 WebrtcPeer::videoFramesDecoded() const { return core->framesDecoded; }
qint64 WebrtcPeer::videoPacketsReceived() const { return core->videoPackets; }

}  // namespace host::media
