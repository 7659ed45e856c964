// window.__VESMORO_HOST__: the page's side of the host bridge, injected by the
// host into its own top frame before any page script runs.
(function () {
  "use strict";
  if (window.top !== window || window.location.origin !== "vesmoro-app://app") return;
  if (Object.prototype.hasOwnProperty.call(window, "__VESMORO_HOST__")) return;

  var TOKEN = "%VESMORO_BRIDGE_TOKEN%";
  /*%QWEBCHANNEL_JS%*/

  // This document's own id. A reload keeps the transport but starts call and
  // channel ids again at 1: whatever the host still sends for the document
  // before (late replies, shortcut presses) names that one and is dropped here.
  var PAGE = (function () {
    var words = new Uint32Array(4);
    crypto.getRandomValues(words);
    return Array.prototype.map.call(words, function (w) { return w.toString(16); }).join("-");
  })();

  var pending = new Map();
  var channels = new Map();
  var listeners = new Map();
  var nextCall = 1;
  var nextChannel = 1;
  var host = null;
  var queued = [];
  var connected = null;
  var hostReady = new Promise(function (resolve) { connected = resolve; });
  // Byte arrays go ahead of their call in pieces of this size, at most DEPTH
  // of them on their way at once: small enough that neither side stalls on
  // one or holds many.
  var PIECE = 128 * 1024;
  var DEPTH = 4;

  // Byte arrays inside other arguments travel as JSON arrays of integers;
  // those given as arguments themselves are staged (see stage below).
  function replacer(key, value) {
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    if (ArrayBuffer.isView(value)) return Array.from(new Uint8Array(value.buffer, value.byteOffset, value.byteLength));
    return value;
  }

  function connect() {
    var transport = window.qt && window.qt.webChannelTransport;
    if (!transport) {
      setTimeout(connect, 5);
      return;
    }
    new QWebChannel(transport, function (channel) {
      host = channel.objects.vesmoroBridge;
      host.replied.connect(function (page, id, ok, json) {
        if (page !== PAGE) return;
        var call = pending.get(id);
        if (!call) return;
        pending.delete(id);
        var value = JSON.parse(json);
        if (ok) call.resolve(value);
        else call.reject(value);
      });
      host.channelMessage.connect(function (page, id, json) {
        if (page !== PAGE) return;
        var handler = channels.get(id);
        if (handler) handler(JSON.parse(json));
      });
      queued.splice(0).forEach(function (send) { send(); });
      connected();
    });
  }

  function send(command, args) {
    return new Promise(function (resolve, reject) {
      var json;
      try {
        json = JSON.stringify(args === undefined || args === null ? {} : args, replacer);
      } catch (error) {
        reject(String(error));
        return;
      }
      var id = nextCall++;
      pending.set(id, { resolve: resolve, reject: reject });
      var call = function () { host.invoke(TOKEN, PAGE, id, String(command), json); };
      if (host) call();
      else queued.push(call);
    });
  }

  // Blobs (a File is one), ArrayBuffers and typed arrays among the arguments
  // are byte arrays. Spelt out as JSON numbers a file would cost the host a
  // gigabyte and stall both sides while it parses; instead each is staged in
  // base64 pieces, one at a time, and the call names the staged bytes.
  function isBytes(value) {
    return value instanceof ArrayBuffer || ArrayBuffer.isView(value) || (typeof Blob === "function" && value instanceof Blob);
  }

  function asBlob(value) {
    if (value instanceof Blob) return value;
    if (value instanceof ArrayBuffer) return new Blob([value]);
    return new Blob([new Uint8Array(value.buffer, value.byteOffset, value.byteLength)]);
  }

  function hostCall(method, args) {
    return new Promise(function (resolve) { host[method].apply(host, args.concat([resolve])); });
  }

  function readPiece(blob, at) {
    return new Promise(function (resolve, reject) {
      var reader = new FileReader();
      reader.onload = function () { resolve(String(reader.result).slice(String(reader.result).indexOf(",") + 1)); };
      reader.onerror = function () { reject("the bytes could not be read"); };
      reader.readAsDataURL(blob.slice(at, Math.min(at + PIECE, blob.size)));
    });
  }

  function stage(value) {
    var blob = asBlob(value);
    return hostReady.then(function () { return hostCall("openBytes", [TOKEN, PAGE, blob.size]); }).then(function (id) {
      if (!id) throw "the bytes could not be passed to the host";
      // Pieces are read one after the other and sent without waiting for the
      // host, but never more than DEPTH of them unanswered.
      var acks = [];
      var sending = Promise.resolve();
      for (var at = 0; at < blob.size; at += PIECE) {
        sending = sending.then(sendPiece.bind(null, at));
      }
      function sendPiece(at) {
        return Promise.resolve(acks.length >= DEPTH ? acks[acks.length - DEPTH] : null)
          .then(function () { return readPiece(blob, at); })
          .then(function (base64) {
            var ack = hostCall("appendBytes", [TOKEN, PAGE, id, base64]).then(function (ok) {
              if (!ok) throw "the bytes could not be passed to the host";
            });
            ack.catch(function () {});  // heard through Promise.all below
            acks.push(ack);
          });
      }
      return sending
        .then(function () { return Promise.all(acks); })
        .then(function () { return "__BYTES__:" + id; }, function (error) {
          host.dropBytes(TOKEN, PAGE, id);
          throw error;
        });
    });
  }

  function invoke(command, args) {
    var names = args && typeof args === "object" ? Object.keys(args).filter(function (k) { return isBytes(args[k]); }) : [];
    if (names.length === 0) return send(command, args);
    var prepared = Object.assign({}, args);
    return names
      .reduce(function (done, name) {
        return done.then(function () { return stage(args[name]).then(function (ref) { prepared[name] = ref; }); });
      }, Promise.resolve())
      .then(function () { return send(command, prepared); }, function (error) { throw String(error); });
  }

  function channel(onMessage) {
    var id = nextChannel++;
    channels.set(id, onMessage);
    return Object.freeze({
      id: id,
      close: function () { channels.delete(id); },
      toJSON: function () { return "__CHANNEL__:" + id; },
    });
  }

  // A listener receives { event, id, payload }.
  function listen(event, handler) {
    var ch = channel(handler);
    return invoke("plugin:event|listen", { event: event, target: { kind: "Any" }, handler: ch }).then(
      function (id) { listeners.set(id, ch); return id; },
      function (error) { ch.close(); throw error; });
  }

  function unlisten(event, id) {
    var ch = listeners.get(id);
    if (ch) {
      ch.close();
      listeners.delete(id);
    }
    return invoke("plugin:event|unlisten", { event: event, eventId: id });
  }

  Object.defineProperty(window, "__VESMORO_HOST__", {
    value: Object.freeze({ invoke: invoke, listen: listen, unlisten: unlisten, channel: channel }),
    enumerable: false,
    configurable: false,
    writable: false,
  });
  connect();
})();
