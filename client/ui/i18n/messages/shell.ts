import { family, plural, text, type TranslationValues } from "../entries";

function updating(title: string) {
  return (values: TranslationValues) => {
    const version = text(values["version"]);
    return version === "" ? title : `${title} · v${version}`;
  };
}

/** The app frame: updater gate, links, workspace page, banners, shared words. */
export const shell = family({
  "app.updater.": {
    startupChecking: ["Checking for a new release...", "Yeni sürüm var mı diye kontrol ediliyor..."],
    skip: ["Skip and continue to the app", "Atla ve uygulamaya devam et"],
    downloading: ["Downloading the update...", "Güncelleme indiriliyor..."],
    finishing: ["Finishing installation. The app will restart shortly.", "Kurulum tamamlanıyor. Uygulama birazdan yeniden başlayacak."],
    updateFound: ["A new release was found. Download is starting...", "Yeni bir sürüm bulundu. İndirme başlıyor..."],
    prepareTitle: ["Preparing Vesmoro", "Vesmoro hazırlanıyor"],
    errorTitle: ["The update could not be completed", "Güncelleme tamamlanamadı"],
    installingTitle: [updating("Updating Vesmoro"), updating("Vesmoro güncelleniyor")],
    metaChecking: ["Checking the update service", "Güncelleme servisi kontrol ediliyor"],
    metaError: [
      "A newer release is mandatory, so it needs to be retried before continuing.",
      "Yeni sürüm zorunlu, bu yüzden devam etmeden önce yeniden denenmesi gerekiyor.",
    ],
    metaProgress: ["{value}% completed", "%{value} tamamlandı"],
    metaPreparing: ["Preparing download progress", "İndirme ilerlemesi hazırlanıyor"],
    downloadProgressWithTotal: ["{downloaded} / {total} downloaded", "{downloaded} / {total} indirildi"],
    downloadProgress: ["{downloaded} downloaded", "{downloaded} indirildi"],
    deepLinkFailed: [
      "Desktop links could not be initialized. Try reopening the app.",
      "Masaüstü bağlantıları başlatılamadı. Uygulamayı yeniden açmayı dene.",
    ],
    downloadFailed: [
      "There was a problem downloading the update. Please try again.",
      "Güncelleme indirilirken bir sorun oluştu. Lütfen tekrar dene.",
    ],
  },
  "app.invite.": {
    accepted: ["Invite accepted", "Davet kabul edildi"],
    alreadyOpened: ["You were already in this server, so it opened directly", "Zaten bu sunucudaydın, doğrudan açıldı"],
    openFailed: ["The invite link could not be opened", "Davet bağlantısı açılamadı"],
  },
  "app.handoff.": {
    failed: ["Desktop session handoff could not be completed", "Masaüstü oturum aktarımı tamamlanamadı"],
  },
  "app.desktop.": {
    sessionNotKept: [
      "The system's keyring did not keep your session: you will need to sign in again next time you open Vesmoro.",
      "Sistemin anahtarlığı oturumunu saklamadı: Vesmoro'yu bir sonraki açışında yeniden giriş yapman gerekecek.",
    ],
    "tray.mute": ["Mute", "Sessize al"],
    "tray.deafen": ["Deafen", "Sağırlaştır"],
    "tray.leave": ["Leave", "Ayrıl"],
  },
  "app.deepLink.": {
    invalid: ["This desktop link is not valid.", "Bu masaüstü bağlantısı geçerli değil."],
  },
  "app.page.": {
    serverFocusDefault: ["A quiet, glassy operations surface is ready.", "Sakin, cam gibi bir çalışma yüzeyi hazır."],
    inviteMemberAlreadyThere: ["{member} is already in {server}", "{member} zaten {server} sunucusunda"],
    serverInviteSent: ["{server} invite was sent to {member}", "{server} daveti {member} kullanıcısına gönderildi"],
    blocked: ["{name} blocked", "{name} engellendi"],
    unblocked: ["{name} unblocked", "{name} engeli kaldırıldı"],
    groupCreated: ["Group created", "Grup oluşturuldu"],
    "loading.kicker": ["Zuzevod Ezadavo", "Zuzevod Ezadavo"],
    "loading.title": ["Preparing the control layer", "Kontrol katmanı hazırlanıyor"],
    "loading.body": [
      "Servers, channels, and real-time lines are gathering on one deep-water surface.",
      "Sunucular, kanallar ve gerçek zamanlı hatlar tek bir derin su yüzeyinde toplanıyor.",
    ],
    "loading.status": ["Synchronizing data flow", "Veri akışı eşitleniyor"],
    "memberPlaceholder.title": ["Standing by", "Beklemede"],
    "memberPlaceholder.body": [
      "Team view opens here when an active server is selected.",
      "Etkin bir sunucu seçildiğinde ekip görünümü burada açılır.",
    ],
    "channelPlaceholder.kicker": ["Navigation", "Gezinme"],
    "channelPlaceholder.title": ["Channel area is waiting", "Kanal alanı bekliyor"],
    "channelPlaceholder.body": [
      "The right panel opens with the same deep-water language when you select text or voice channels.",
      "Metin veya ses kanallarını seçtiğinde sağ panel aynı derin su diliyle açılır.",
    ],
    "groupModal.title": ["Create a new group", "Yeni grup oluştur"],
    "groupModal.description": [
      "Group chats open only with accepted friends. You can leave the name empty if you want.",
      "Grup sohbetleri yalnızca kabul edilmiş arkadaşlarla açılır. İstersen adı boş bırakabilirsin.",
    ],
    "groupModal.confirm": ["Create group", "Grup oluştur"],
    "channelContent.readyKicker": ["Ready stage", "Hazır sahne"],
    "channelContent.waitingTitle": ["Waiting for channel selection", "Kanal seçimi bekleniyor"],
    "channelContent.waitingBody": [
      "Select a text or voice channel from the right panel to open the center surface.",
      "Orta yüzeyi açmak için panelden bir metin veya ses kanalı seç.",
    ],
    "channelContent.focusKicker": ["Focus", "Odak"],
    "channelContent.noActiveChannel": ["There is no active channel yet", "Henüz etkin bir kanal yok"],
  },
  "common.": {
    add: ["Add", "Ekle"],
    botBadge: ["BOT", "BOT"],
    cancel: ["Cancel", "İptal"],
    close: ["Close", "Kapat"],
    create: ["Create", "Oluştur"],
    creating: ["Creating...", "Oluşturuluyor..."],
    default: ["Default", "Varsayılan"],
    delete: ["Delete", "Sil"],
    deleting: ["Deleting...", "Siliniyor..."],
    loading: ["Loading...", "Yükleniyor..."],
    none: ["None", "Yok"],
    open: ["Open", "Aç"],
    permissions: ["Permissions", "İzinler"],
    processing: ["Processing...", "İşleniyor..."],
    retry: ["Retry", "Yeniden dene"],
    save: ["Save", "Kaydet"],
    search: ["Search", "Ara"],
    settings: ["Settings", "Ayarlar"],
    system: ["System", "Sistem"],
    unknown: ["Unknown", "Bilinmiyor"],
    membersCount: [plural("{count} member", "{count} members"), "{count} üye"],
    peopleCount: [plural("{count} person", "{count} people"), "{count} kişi"],
    updatedAt: ["Updated {value}", "{value} tarihinde güncellendi"],
    loadMore: ["Load more", "Daha fazla yükle"],
    download: ["Download", "İndir"],
  },
  "connection.": {
    reconnectingTitle: ["Reconnecting", "Yeniden bağlanılıyor"],
    reconnectingBody: [
      "The live session is being restored. Rooms, messages, and presence data are loading back in.",
      "Canlı oturum geri yükleniyor. Odalar, mesajlar ve durum bilgileri yeniden yükleniyor.",
    ],
    disconnectedTitle: ["Connection lost", "Bağlantı kesildi"],
    disconnectedBody: [
      "Messages and realtime presence are paused. Automatic retries are still running, or you can reconnect now.",
      "Mesajlar ve canlı durum bilgisi duraklatıldı. Otomatik denemeler sürüyor, istersen şimdi yeniden bağlanabilirsin.",
    ],
    reconnect: ["Reconnect", "Yeniden bağlan"],
    connecting: ["Connecting...", "Bağlanılıyor..."],
  },
  "presence.": {
    online: ["Online", "Çevrim içi"],
    idle: ["Away", "Dışarıda"],
    dnd: ["Do not disturb", "Meşgul"],
    offline: ["Offline", "Çevrim dışı"],
    "error.updateFailed": ["Your status could not be updated.", "Durumun güncellenemedi."],
  },
  "typing.": {
    one: ["{name} is typing...", "{name} yazıyor..."],
    two: ["{first} and {second} are typing...", "{first} ve {second} yazıyor..."],
    many: ["{count} people are typing...", "{count} kişi yazıyor..."],
  },
  "externalLink.": {
    "error.openFailed": ["The link could not be opened.", "Bağlantı açılamadı."],
    "modal.kicker": ["External link", "Dış bağlantı"],
    "modal.title": ["You are leaving Vesmoro", "Vesmoro dışına çıkıyorsun"],
    "modal.body": [
      "This link will take you to a site outside the app. It is a good idea to check the address before you go.",
      "Bu bağlantı seni uygulama dışındaki bir siteye götürecek. Gitmeden önce adresi kontrol etmen iyi olur.",
    ],
    "modal.defaultTitle": ["External link", "Dış bağlantı"],
    "modal.open": ["Open link", "Bağlantıyı aç"],
    "modal.opening": ["Opening...", "Açılıyor..."],
  },
  "invite.": {
    "locale.preference": [
      "Shared links open in your interface language ({value}).",
      "Paylaşılan bağlantılar arayüz dilinde ({value}) açılır.",
    ],
    "error.prepareFailed": ["The invite link could not be prepared.", "Davet bağlantısı hazırlanamadı."],
  },
  "empty.": {
    kicker: ["Mission deck", "Görev güvertesi"],
    title: ["You do not have a workspace yet", "Henüz bir çalışma alanın yok"],
    body: [
      "Create a new server or join an existing community with an invite code to get the flow started.",
      "Akışı başlatmak için yeni bir sunucu oluştur veya bir davet koduyla mevcut bir topluluğa katıl.",
    ],
    addServer: ["Add server", "Sunucu ekle"],
  },
  "signalr.": {
    voiceMoveFailed: ["The voice channel could not be changed.", "Ses kanalı değiştirilemedi."],
    voicePingDefaultLabel: ["voice chat", "sesli sohbet"],
    voicePingInvite: [
      "{actor} is inviting you to voice chat for {label}",
      "{actor} seni {label} için sesli sohbete çağırıyor",
    ],
  },
  "mentions.": {
    roleFallback: ["Unknown role", "Bilinmeyen rol"],
    labelFallback: ["Unknown user", "Bilinmeyen kullanıcı"],
    roleTypeLabel: ["Role", "Rol"],
    "section.users": ["Users", "Kullanıcılar"],
    "section.roles": ["Roles", "Roller"],
  },
  "pushToTalk.": {
    unassigned: ["No shortcut assigned", "Kısayol atanmadı"],
    captureCancelled: ["Shortcut capture cancelled.", "Kısayol yakalama iptal edildi."],
    primaryKeyRequired: ["You need to add a primary key too.", "Bir ana tuş da eklemelisin."],
    unsupportedKey: ["This key is not supported as a global shortcut.", "Bu tuş genel kısayol olarak desteklenmiyor."],
    desktopOnly: ["Global push-to-talk only works in the desktop app.", "Genel bas-konuş yalnızca masaüstü uygulamasında çalışır."],
    shortcutRequired: ["Choose a shortcut for push-to-talk.", "Bas-konuş için bir kısayol seç."],
    registerFailed: [
      "The shortcut could not be registered. Another app may already be using it.",
      "Kısayol kaydedilemedi. Başka bir uygulama kullanıyor olabilir.",
    ],
  },
  "quickSwitcher.": {
    placeholder: ["Search servers, channels, conversations…", "Sunucu, kanal, sohbet ara…"],
    empty: ["No results.", "Sonuç yok."],
    unknown: ["Untitled conversation", "Adsız sohbet"],
    directDmDetail: ["Direct message", "Doğrudan mesaj"],
    groupDmDetail: [plural("Group with {count} member", "Group with {count} members"), "{count} üyeli grup"],
    navigate: ["navigate", "gezin"],
    open: ["open", "aç"],
    close: ["close", "kapat"],
    "kind.server": ["Server", "Sunucu"],
    "kind.channel": ["Channel", "Kanal"],
    "kind.conversation": ["Conversation", "Sohbet"],
  },
});
