import { family, plural } from "../entries";

/** Server rail, create-or-join, leave-or-delete and the invite dialog. */
export const serverRail = family({
  "serverSidebar.": {
    dockLabel: ["Choose server", "Sunucu seç"],
    homeAria: ["Home", "Ana sayfa"],
    addServer: ["Add server", "Sunucu ekle"],
  },
  "serverSidebar.menu.": {
    settings: ["Server settings", "Sunucu ayarları"],
    delete: ["Delete server", "Sunucuyu sil"],
    leave: ["Leave server", "Sunucudan ayrıl"],
  },
  "createServer.error.": {
    generic: ["Something went wrong while creating the server.", "Sunucu oluşturulurken bir sorun oluştu."],
    invalidInvite: ["The invite code is invalid.", "Davet kodu geçersiz."],
  },
  "createServer.modal.": {
    createKicker: ["New space", "Yeni alan"],
    joinKicker: ["Join panel", "Katılım paneli"],
    createTitle: ["Create a server", "Sunucu oluştur"],
    joinTitle: ["Join a server", "Sunucuya katıl"],
    createBody: [
      "Start your community from scratch and shape its channels later in a calm structure.",
      "Topluluğunu sıfırdan başlat, kanallarını sonra sakin bir düzende şekillendir.",
    ],
    joinBody: ["Connect to an existing community with a single invite code.", "Tek bir davet koduyla mevcut bir topluluğa bağlan."],
    tabCreate: ["Create", "Oluştur"],
    tabJoin: ["Join", "Katıl"],
    nameLabel: ["Server name", "Sunucu adı"],
    namePlaceholder: ["For example: Deep Circuit", "Örneğin: Derin Devre"],
    createSubmit: ["Create server", "Sunucu oluştur"],
    joinCodeLabel: ["Invite code", "Davet kodu"],
    joinCodePlaceholder: ["Paste the code or a vesmoro://invite/... link", "Kodu veya bir vesmoro://invite/... bağlantısını yapıştır"],
    joinSubmit: ["Join server", "Sunucuya katıl"],
    validating: ["Validating...", "Doğrulanıyor..."],
  },
  "serverManage.success.": {
    delete: ["Server deleted", "Sunucu silindi"],
    leave: ["You left the server", "Sunucudan ayrıldın"],
  },
  "serverManage.error.": {
    delete: ["The server could not be deleted", "Sunucu silinemedi"],
    leave: ["The server could not be left", "Sunucudan ayrılınamadı"],
  },
  "serverManage.": {
    kicker: ["Server", "Sunucu"],
    confirmLabel: ["Confirmation text", "Onay metni"],
    confirmHint: ["Type {name} exactly to continue.", "Devam etmek için tam olarak {name} yaz."],
  },
  "serverManage.title.": {
    delete: ["Delete confirmation", "Silme onayı"],
    leave: ["Leave confirmation", "Ayrılma onayı"],
  },
  "serverManage.body.": {
    delete: [
      "This action cannot be undone. Type the server name exactly to continue.",
      "Bu işlem geri alınamaz. Devam etmek için sunucu adını tam olarak yaz.",
    ],
    leave: [
      "Once you leave the server, you lose channel access. You can return later with an invite.",
      "Sunucudan ayrıldığında kanallara erişimini kaybedersin. Daha sonra bir davetle geri dönebilirsin.",
    ],
  },
  "serverManage.detail.": {
    delete: [
      "All channels, messages, and invites are removed permanently.",
      "Tüm kanallar, mesajlar ve davetler kalıcı olarak kaldırılır.",
    ],
    leave: ["This action removes the server from your account.", "Bu işlem sunucuyu hesabından kaldırır."],
  },
  "serverManage.action.": {
    delete: ["Delete server", "Sunucuyu sil"],
    leave: ["Leave server", "Sunucudan ayrıl"],
  },
  "inviteModal.": {
    kicker: ["Invite", "Davet"],
    noPermission: [
      "You do not have permission to create a new invite in this server.",
      "Bu sunucuda yeni davet oluşturma iznin yok.",
    ],
    manageBody: [
      "You can share a standard link, or enable permanent invite mode if you want.",
      "Standart bir bağlantı paylaşabilir veya istersen kalıcı davet modunu açabilirsin.",
    ],
    createOnlyBody: [
      "This window creates a standard 24-hour invite. Permanent invites require the manage invites permission too.",
      "Bu pencere standart 24 saatlik bir davet oluşturur. Kalıcı davetler için davetleri yönetme izni de gerekir.",
    ],
    codeLabel: ["Code", "Kod"],
    preparingCode: ["Preparing...", "Hazırlanıyor..."],
    expiryAt: ["This link is valid until {value}.", "Bu bağlantı {value} tarihine kadar geçerli."],
    expiryUnlimited: ["This link will stay active permanently.", "Bu bağlantı kalıcı olarak etkin kalacak."],
    preparingBody: ["The invite link is being prepared...", "Davet bağlantısı hazırlanıyor..."],
    chipUnlimited: ["Permanent", "Kalıcı"],
    chip24h: ["24 hours", "24 saat"],
    maxUses: [plural("{count} use", "{count} uses"), "{count} kullanım"],
    unlimitedUses: ["Unlimited uses", "Sınırsız kullanım"],
    toggleTitle: ["Permanent invite", "Kalıcı davet"],
    toggleBody: [
      "When enabled, the invite link does not expire. If you turn it off, the new link is created for 24 hours.",
      "Açıkken davet bağlantısının süresi dolmaz. Kapatırsan yeni bağlantı 24 saatlik oluşturulur.",
    ],
    linkLabel: ["Shareable link", "Paylaşılabilir bağlantı"],
    preparingLink: ["The link is being prepared...", "Bağlantı hazırlanıyor..."],
    closeWindow: ["Close window", "Pencereyi kapat"],
  },
});
