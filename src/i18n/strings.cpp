// Interface message rows and the look-up over the merged tables.
#include "i18n/strings.h"

#include <atomic>

#include "i18n/tables.h"

namespace parlune::i18n {

namespace {

// French interface rows, and the last resort for the Arabic ones: resolve() turns to the French
// table when an Arabic text is absent or empty, so a key missing here as well shows up on screen
// as the bare key. A name in braces must be spelled as the calling code passes it in its values,
// since format_named matches by name; renaming {n} in a row means changing its callers too. No key
// here ends in ".one", so tr_count uses the plain row of these messages unless the console rows
// add a singular.
constexpr Row kFrRows[] = {
    // Window title, the same in both languages.
    {u"app.title", u"Tavrik Desktop"},

    // A second copy of the program on the same data folder; the details go to the box's details part.
    {u"app.already_open",
     u"Tavrik Desktop est déjà ouvert sur ce poste : utilisez la fenêtre déjà ouverte (elle est peut-être "
     u"réduite dans la barre des tâches)."},
    {u"app.already_open.details",
     u"Dossier de données : {path}\nProcessus : {pid}\nFichier de verrou : {file}"},
    // Something other than a file where the data folder's lock file belongs.
    {u"app.lock_file_odd",
     u"Le fichier de verrou {file} n'est pas un fichier ordinaire : c'est {kind}. Le programme ne peut pas "
     u"savoir si une autre copie utilise déjà ce dossier de données. Supprimez ou renommez cet élément, puis "
     u"relancez le programme."},
    {u"file.kind.folder", u"un dossier"},
    {u"file.kind.fifo", u"un tube nommé (FIFO)"},
    {u"file.kind.link", u"un lien symbolique"},
    {u"file.kind.socket", u"une socket"},
    {u"file.kind.device", u"un périphérique"},
    {u"file.kind.other", u"un élément d'un autre type"},

    // Added to the network name of each demonstration modem.
    {u"modem.demo_suffix", u" (démo)"},

    // Modem list beside the session screen.
    {u"modems.title", u"Modems"},
    {u"modems.count", u"{n} modem(s) détecté(s)"},
    {u"modems.empty",
     u"Aucun modem détecté.\nBranchez un modem Huawei Hi-Link puis cliquez sur « Actualiser »."},
    {u"modems.refresh", u"Actualiser"},
    {u"modems.scanning", u"Recherche des modems…"},
    {u"modems.state.ready", u"Connecté"},
    {u"modems.state.busy", u"Session en cours"},
    {u"modems.state.error", u"Erreur / injoignable"},
    {u"modems.state.blocked", u"Non autorisé"},
    {u"modems.signal", u"Signal"},
    {u"modems.simulated", u"SIMULÉ"},
    {u"modems.no_operator", u"Opérateur inconnu"},

    // USSD session screen.
    {u"session.no_modem", u"Sélectionnez un modem dans la liste de gauche."},
    {u"session.modem", u"Modem sélectionné"},
    {u"session.code", u"Code USSD"},
    {u"session.code.placeholder", u"Ex. *123#"},
    {u"session.favorites", u"Favoris"},
    {u"session.start", u"Lancer"},
    {u"session.raw", u"Réponse brute du modem"},
    {u"session.raw.none", u"Aucune réponse à afficher."},
    {u"session.choices", u"Choix détectés"},
    {u"session.choices.hint", u"Cliquez sur un choix : seul ce choix sera envoyé au modem."},
    {u"session.choices.more",
     u"… et {n} autre(s) choix sans bouton : saisissez le numéro voulu dans « Saisie manuelle » puis "
     u"« Suivant »."},
    {u"session.input", u"Saisie manuelle"},
    {u"session.input.placeholder", u"Valeur à envoyer au modem"},
    {u"session.next", u"Suivant"},
    {u"session.cancel", u"Annuler"},
    {u"session.end", u"Terminer la session"},
    {u"session.will_send", u"Sera envoyé au modem : « {text} »"},
    {u"session.will_send.none", u"Rien ne sera envoyé tant que vous n'avez pas cliqué."},
    {u"session.waiting", u"En attente de la réponse du modem… {s} s"},
    {u"session.state.idle", u"Aucune session ouverte."},
    {u"session.state.awaiting", u"Session ouverte — à vous de choisir la suite."},
    {u"session.state.closed", u"Session terminée."},
    {u"session.state.cancelled", u"Session annulée."},
    {u"session.state.no_response",
     u"Aucune réponse du modem : la session est fermée (expirée ou terminée par l'opérateur)."},
    {u"session.kind.menu", u"Menu"},
    {u"session.kind.input", u"Saisie demandée"},
    {u"session.kind.final", u"Message final"},
    {u"session.final.hint",
     u"Cette réponse ne propose aucun choix. Vous pouvez terminer la session ou envoyer une saisie "
     u"manuelle."},
    {u"session.source.sms", u"Réponse reçue par SMS ({date})"},
    {u"session.ack", u"Accusé USSD : {text}"},
    {u"session.steps", u"Étapes de la session"},
    {u"session.step.sent", u"→ {text}"},
    {u"session.err.modem_busy", u"Ce modem a déjà une session en cours."},
    {u"session.err.generic", u"Erreur de communication avec le modem :\n{error}"},
    {u"session.err.storage",
     u"L'historique n'a pas pu être enregistré sur le disque (disque plein ?) :\n{error}"},
    {u"session.err.empty_code", u"Saisissez un code USSD."},
    {u"session.err.nodevice", u"Ce modem n'est plus disponible."},

    // Send confirmations.
    {u"confirm.title", u"Confirmation requise"},
    {u"confirm.spend",
     u"Cette action peut entraîner une dépense, une souscription ou une recharge.\n\nEnvoyer « {text} » au "
     u"modem ({operator}) ?\n\nContexte :\n{context}"},
    {u"confirm.every", u"Envoyer « {text} » au modem ({operator}) ?"},
    {u"confirm.demo_operator", u"{operator}, démo"},
    {u"confirm.send", u"Confirmer et envoyer"},
    {u"confirm.abort", u"Ne pas envoyer"},

    // Price of an offer on a choice button.
    {u"offer.price", u"{n} DA"},

    // The end of an outside text too long to be shown whole.
    {u"text.cut", u"[… {n} caractère(s) non affiché(s)]"},

    // History view.
    {u"history.tab", u"Historique"},
    {u"history.refresh", u"Actualiser"},
    {u"history.export", u"Exporter en CSV…"},
    {u"history.clear", u"Effacer l'historique"},
    {u"history.clear.confirm", u"Effacer définitivement tout l'historique ?"},
    {u"history.col.date", u"Date"},
    {u"history.col.modem", u"Modem"},
    {u"history.col.operator", u"Opérateur"},
    {u"history.col.code", u"Code"},
    {u"history.col.steps", u"Étapes"},
    {u"history.col.status", u"Statut"},
    {u"history.status.open", u"En cours"},
    {u"history.status.closed", u"Terminée"},
    {u"history.status.cancelled", u"Annulée"},
    {u"history.status.no_response", u"Sans réponse"},
    {u"history.status.error", u"Erreur"},
    {u"history.status.interrupted", u"Interrompue"},
    {u"history.sent", u"Envoyé"},
    {u"history.received", u"Reçu"},
    {u"history.exported", u"{n} ligne(s) exportée(s)."},
    {u"history.select", u"Sélectionnez une session pour voir le détail."},

    // Settings dialog.
    {u"settings.title", u"Paramètres"},
    {u"settings.menu", u"Paramètres…"},
    {u"settings.language", u"Langue"},
    {u"settings.wait", u"Attente max. de la réponse (s)"},
    {u"settings.mobilis_wait", u"Attente max. Mobilis / SMS (s)"},
    {u"settings.scan", u"Recherche des modems toutes les (s)"},
    {u"settings.apipa", u"Corriger automatiquement les cartes réseau 169.254 (droits administrateur)"},
    {u"settings.safety", u"Demander une confirmation avant toute action pouvant coûter de l'argent"},
    {u"settings.every", u"Demander une confirmation avant CHAQUE envoi"},
    {u"settings.favorites", u"Codes favoris (un par ligne)"},
    {u"settings.restart", u"Le changement de langue sera appliqué au redémarrage de l'application."},
    {u"settings.restart.ask", u"Redémarrer maintenant ?"},
    {u"settings.safety.warning", u"Désactiver cette protection n'est pas recommandé."},
    {u"settings.save_failed", u"Les paramètres n'ont pas pu être enregistrés."},
    {u"settings.restart.failed", u"L'application n'a pas pu être relancée ; relancez-la vous-même."},

    // About box.
    {u"about.menu", u"À propos"},
    {u"about.text",
     u"Version {version}\n\nLogiciel autonome : aucune donnée n'est envoyée sur Internet.\nHistorique et "
     u"réglages : {path}"},

    // Top-up form.
    {u"vantro.number", u"Numéro à recharger"},
    {u"vantro.operator.unknown", u"Opérateur ?"},
    {u"vantro.operator.invalid",
     u"Numéro non reconnu : un mobile algérien commence par 05, 06 ou 07 (10 chiffres)."},
    {u"vantro.pin", u"Code PIN de la SIM du modem"},
    {u"vantro.pin.placeholder", u"PIN (chiffres)"},
    {u"vantro.pin.remember", u"Mémoriser sur ce PC (chiffré)"},
    {u"vantro.method.normal", u"Recharge normale"},
    {u"vantro.method.invoice", u"Facture"},
    {u"vantro.method.international", u"Internationale"},
    {u"vantro.method.offers", u"Offres"},
    {u"vantro.method.offers_arseli", u"Offres Arseli"},
    {u"vantro.method.offers_1", u"Offres (menu 1)"},
    {u"vantro.method.offers_2", u"Offres (menu 2)"},
    {u"vantro.method.balance", u"Solde"},
    {u"vantro.method.balance_arseli", u"Solde Arseli"},
    {u"vantro.note.arseli", u"Nécessite une SIM Mobilis de type Arseli."},
    {u"vantro.note.sama", u"Nécessite une SIM Mobilis de type Sama."},
    {u"vantro.note.balance_sama", u"Solde d'une SIM Sama."},
    {u"vantro.note.balance_arseli", u"Solde d'une SIM Arseli : la réponse arrive par SMS."},
    {u"vantro.hint.transfer",
     u"Transfert de crédit : une confirmation explicite sera demandée avant l'envoi."},
    {u"vantro.hint.offer_direct",
     u"Achat direct d'une offre : une confirmation explicite sera demandée avant l'envoi."},
    {u"vantro.hint.offer_menu",
     u"Ouvre le menu des offres de l'opérateur : vous choisissez ensuite vous-même, rien n'est acheté "
     u"automatiquement."},
    {u"vantro.hint.balance", u"Consulte le solde de la SIM du modem. Aucun achat."},
    {u"vantro.amount", u"Montant (DA)"},
    {u"vantro.offer", u"Offre"},
    {u"vantro.preview", u"Code qui sera composé : {code}"},
    {u"vantro.go.transfer", u"Envoyer la recharge"},
    {u"vantro.go.offer_direct", u"Acheter l'offre"},
    {u"vantro.go.offer_menu", u"Ouvrir le menu des offres"},
    {u"vantro.go.balance", u"Consulter le solde"},
    {u"vantro.session.title", u"{method} — {number}"},
    {u"vantro.err.number", u"Numéro invalide."},
    {u"vantro.err.amount", u"Choisissez ou saisissez un montant valide."},
    {u"vantro.err.pin", u"Saisissez le code PIN de la SIM (3 à 8 chiffres)."},
    {u"vantro.err.method", u"Choisissez un type de recharge."},
    {u"vantro.err.busy", u"Ce modem a déjà une session en cours."},
    {u"vantro.err.pin_protect",
     u"Le code PIN n'a pas pu être protégé sur ce PC : rien n'a été envoyé. Décochez « Mémoriser » ou "
     u"réessayez."},
    {u"vantro.err.settings_write",
     u"Les réglages n'ont pas pu être enregistrés (disque plein ou dossier protégé ?) : rien n'a été "
     u"envoyé."},

    // Shared buttons; each language named in its own script.
    {u"cancel", u"Annuler"},
    {u"save", u"Enregistrer"},
    {u"language.fr", u"Français"},
    {u"language.ar", u"العربية"},
};

// Arabic counterpart of kFrRows, with the same keys and the same placeholder names, so one call
// with one set of values serves both languages. A key added to only one array is not caught here:
// absent from this one it shows the French text, absent from the French one it has no fallback.
// Word order may differ freely because values are placed by name: modems.count puts {n} last here
// and first in French.
constexpr Row kArRows[] = {
    // Window title, the same in both languages.
    {u"app.title", u"Tavrik Desktop"},

    // A second copy of the program on the same data folder; the details go to the box's details part.
    {u"app.already_open",
     u"البرنامج مفتوح بالفعل على هذا الجهاز: استخدم نافذته المفتوحة (قد تكون مصغّرة في شريط المهام)."},
    {u"app.already_open.details", u"مجلد البيانات: {path}\nرقم العملية: {pid}\nملف القفل: {file}"},
    // Something other than a file where the data folder's lock file belongs.
    {u"app.lock_file_odd",
     u"ملف القفل {file} ليس ملفًا عاديًا: إنه {kind}. لا يستطيع البرنامج معرفة ما إذا كانت نسخة أخرى تستخدم "
     u"مجلد البيانات هذا. احذف هذا العنصر أو غيّر اسمه، ثم أعد تشغيل البرنامج."},
    {u"file.kind.folder", u"مجلد"},
    {u"file.kind.fifo", u"أنبوب مسمّى (FIFO)"},
    {u"file.kind.link", u"رابط رمزي"},
    {u"file.kind.socket", u"مقبس (socket)"},
    {u"file.kind.device", u"جهاز طرفي"},
    {u"file.kind.other", u"عنصر من نوع آخر"},

    // Added to the network name of each demonstration modem.
    {u"modem.demo_suffix", u" (تجريبي)"},

    // Modem list beside the session screen.
    {u"modems.title", u"المودمات"},
    {u"modems.count", u"المودمات المكتشفة: {n}"},
    {u"modems.empty", u"لم يتم اكتشاف أي مودم.\nقم بتوصيل مودم Huawei Hi-Link ثم اضغط على «تحديث»."},
    {u"modems.refresh", u"تحديث"},
    {u"modems.scanning", u"جارٍ البحث عن المودمات…"},
    {u"modems.state.ready", u"متصل"},
    {u"modems.state.busy", u"جلسة جارية"},
    {u"modems.state.error", u"خطأ / غير متاح"},
    {u"modems.state.blocked", u"غير مسموح"},
    {u"modems.signal", u"الإشارة"},
    {u"modems.simulated", u"محاكاة"},
    {u"modems.no_operator", u"المشغل غير معروف"},

    // USSD session screen.
    {u"session.no_modem", u"اختر مودمًا من القائمة."},
    {u"session.modem", u"المودم المحدد"},
    {u"session.code", u"رمز USSD"},
    {u"session.code.placeholder", u"مثال: *123#"},
    {u"session.favorites", u"المفضلة"},
    {u"session.start", u"بدء"},
    {u"session.raw", u"الرد الخام من المودم"},
    {u"session.raw.none", u"لا يوجد رد لعرضه."},
    {u"session.choices", u"الخيارات المكتشفة"},
    {u"session.choices.hint", u"اضغط على خيار: لن يُرسَل إلى المودم إلا هذا الخيار."},
    {u"session.choices.more",
     u"… و{n} خيار(ات) أخرى بلا زر: اكتب الرقم المطلوب في «إدخال يدوي» ثم «التالي»."},
    {u"session.input", u"إدخال يدوي"},
    {u"session.input.placeholder", u"القيمة المراد إرسالها إلى المودم"},
    {u"session.next", u"التالي"},
    {u"session.cancel", u"إلغاء"},
    {u"session.end", u"إنهاء الجلسة"},
    {u"session.will_send", u"سيتم إرسال إلى المودم: «{text}»"},
    {u"session.will_send.none", u"لن يُرسَل أي شيء ما لم تضغط."},
    {u"session.waiting", u"في انتظار رد المودم… {s} ث"},
    {u"session.state.idle", u"لا توجد جلسة مفتوحة."},
    {u"session.state.awaiting", u"الجلسة مفتوحة — اختر الخطوة التالية."},
    {u"session.state.closed", u"انتهت الجلسة."},
    {u"session.state.cancelled", u"أُلغيت الجلسة."},
    {u"session.state.no_response", u"لا يوجد رد من المودم: أُغلقت الجلسة (انتهت مهلتها أو أنهاها المشغل)."},
    {u"session.kind.menu", u"قائمة"},
    {u"session.kind.input", u"إدخال مطلوب"},
    {u"session.kind.final", u"رسالة نهائية"},
    {u"session.final.hint", u"هذا الرد لا يتضمن أي خيار. يمكنك إنهاء الجلسة أو إرسال إدخال يدوي."},
    {u"session.source.sms", u"رد وارد عبر SMS ({date})"},
    {u"session.ack", u"إشعار استلام USSD: {text}"},
    {u"session.steps", u"خطوات الجلسة"},
    {u"session.step.sent", u"← {text}"},
    {u"session.err.modem_busy", u"لدى هذا المودم جلسة جارية بالفعل."},
    {u"session.err.generic", u"خطأ في الاتصال بالمودم:\n{error}"},
    {u"session.err.storage", u"تعذر حفظ السجل على القرص (هل القرص ممتلئ؟):\n{error}"},
    {u"session.err.empty_code", u"أدخل رمز USSD."},
    {u"session.err.nodevice", u"هذا المودم لم يعد متاحًا."},

    // Send confirmations.
    {u"confirm.title", u"التأكيد مطلوب"},
    {u"confirm.spend",
     u"قد يؤدي هذا الإجراء إلى إنفاق أو اشتراك أو شحن.\n\nهل تريد إرسال «{text}» إلى المودم "
     u"({operator})؟\n\nالسياق:\n{context}"},
    {u"confirm.every", u"هل تريد إرسال «{text}» إلى المودم ({operator})؟"},
    {u"confirm.demo_operator", u"{operator}، تجريبي"},
    {u"confirm.send", u"تأكيد وإرسال"},
    {u"confirm.abort", u"إلغاء الإرسال"},

    // Price of an offer on a choice button.
    {u"offer.price", u"{n} دج"},

    // The end of an outside text too long to be shown whole.
    {u"text.cut", u"[… لم يُعرض {n} حرفًا]"},

    // History view.
    {u"history.tab", u"السجل"},
    {u"history.refresh", u"تحديث"},
    {u"history.export", u"تصدير بصيغة CSV…"},
    {u"history.clear", u"مسح السجل"},
    {u"history.clear.confirm", u"هل تريد مسح السجل بالكامل نهائيًا؟"},
    {u"history.col.date", u"التاريخ"},
    {u"history.col.modem", u"المودم"},
    {u"history.col.operator", u"المشغل"},
    {u"history.col.code", u"الرمز"},
    {u"history.col.steps", u"الخطوات"},
    {u"history.col.status", u"الحالة"},
    {u"history.status.open", u"جارية"},
    {u"history.status.closed", u"منتهية"},
    {u"history.status.cancelled", u"ملغاة"},
    {u"history.status.no_response", u"بلا رد"},
    {u"history.status.error", u"خطأ"},
    {u"history.status.interrupted", u"منقطعة"},
    {u"history.sent", u"المُرسَل"},
    {u"history.received", u"المُستلَم"},
    {u"history.exported", u"عدد الأسطر المصدَّرة: {n}."},
    {u"history.select", u"اختر جلسة لعرض التفاصيل."},

    // Settings dialog.
    {u"settings.title", u"الإعدادات"},
    {u"settings.menu", u"الإعدادات…"},
    {u"settings.language", u"اللغة"},
    {u"settings.wait", u"أقصى مدة لانتظار الرد (ث)"},
    {u"settings.mobilis_wait", u"أقصى مدة لانتظار Mobilis / SMS (ث)"},
    {u"settings.scan", u"البحث عن المودمات كل (ث)"},
    {u"settings.apipa", u"تصحيح بطاقات الشبكة 169.254 تلقائيًا (صلاحيات المسؤول)"},
    {u"settings.safety", u"طلب تأكيد قبل أي إجراء قد يكلّف مالًا"},
    {u"settings.every", u"طلب تأكيد قبل كل عملية إرسال"},
    {u"settings.favorites", u"الرموز المفضلة (رمز في كل سطر)"},
    {u"settings.restart", u"سيتم تطبيق تغيير اللغة عند إعادة تشغيل التطبيق."},
    {u"settings.restart.ask", u"هل تريد إعادة التشغيل الآن؟"},
    {u"settings.safety.warning", u"لا يُنصح بتعطيل هذه الحماية."},
    {u"settings.save_failed", u"تعذّر حفظ الإعدادات."},
    {u"settings.restart.failed", u"تعذّرت إعادة تشغيل التطبيق؛ أعد تشغيله بنفسك."},

    // About box.
    {u"about.menu", u"حول البرنامج"},
    {u"about.text",
     u"الإصدار {version}\n\nبرنامج مستقل: لا تُرسَل أي بيانات عبر الإنترنت.\nالسجل والإعدادات: {path}"},

    // Top-up form.
    {u"vantro.number", u"الرقم المراد شحنه"},
    {u"vantro.operator.unknown", u"المشغل؟"},
    {u"vantro.operator.invalid",
     u"رقم غير معروف: يبدأ رقم الهاتف النقال الجزائري بـ 05 أو 06 أو 07 (10 أرقام)."},
    {u"vantro.pin", u"الرمز السري (PIN) لشريحة المودم"},
    {u"vantro.pin.placeholder", u"الرمز السري (أرقام)"},
    {u"vantro.pin.remember", u"حفظ الرمز السري على هذا الحاسوب (مشفّرًا)"},
    {u"vantro.method.normal", u"تعبئة عادية"},
    {u"vantro.method.invoice", u"فاتورة"},
    {u"vantro.method.international", u"دولية"},
    {u"vantro.method.offers", u"العروض"},
    {u"vantro.method.offers_arseli", u"عروض أرسلي"},
    {u"vantro.method.offers_1", u"العروض (القائمة 1)"},
    {u"vantro.method.offers_2", u"العروض (القائمة 2)"},
    {u"vantro.method.balance", u"الرصيد"},
    {u"vantro.method.balance_arseli", u"رصيد أرسلي"},
    {u"vantro.note.arseli", u"يتطلب شريحة موبيليس من نوع أرسلي."},
    {u"vantro.note.sama", u"يتطلب شريحة موبيليس من نوع سمّا."},
    {u"vantro.note.balance_sama", u"رصيد شريحة سمّا."},
    {u"vantro.note.balance_arseli", u"رصيد شريحة أرسلي: يصل الرد عبر SMS."},
    {u"vantro.hint.transfer", u"تحويل رصيد: سيُطلب منك تأكيد صريح قبل الإرسال."},
    {u"vantro.hint.offer_direct", u"شراء مباشر لعرض: سيُطلب منك تأكيد صريح قبل الإرسال."},
    {u"vantro.hint.offer_menu", u"يفتح قائمة عروض المشغل: تختار بعدها بنفسك، ولا يُشترى أي شيء تلقائيًا."},
    {u"vantro.hint.balance", u"يستعلم عن رصيد شريحة المودم. لا يُشترى أي شيء."},
    {u"vantro.amount", u"المبلغ (دج)"},
    {u"vantro.offer", u"العرض"},
    {u"vantro.preview", u"الرمز الذي سيُطلب: {code}"},
    {u"vantro.go.transfer", u"إرسال الشحن"},
    {u"vantro.go.offer_direct", u"شراء العرض"},
    {u"vantro.go.offer_menu", u"فتح قائمة العروض"},
    {u"vantro.go.balance", u"الاستعلام عن الرصيد"},
    {u"vantro.session.title", u"{method} — {number}"},
    {u"vantro.err.number", u"رقم غير صالح."},
    {u"vantro.err.amount", u"اختر مبلغًا صالحًا أو أدخله."},
    {u"vantro.err.pin", u"أدخل الرمز السري (PIN) للشريحة (من 3 إلى 8 أرقام)."},
    {u"vantro.err.method", u"اختر نوع الشحن."},
    {u"vantro.err.busy", u"لدى هذا المودم جلسة جارية بالفعل."},
    {u"vantro.err.pin_protect",
     u"تعذّر حماية الرمز السري على هذا الحاسوب: لم يُرسَل أي شيء. ألغِ «حفظ» أو أعد المحاولة."},
    {u"vantro.err.settings_write", u"تعذّر حفظ الإعدادات (القرص ممتلئ أو المجلد محمي؟): لم يُرسَل أي شيء."},

    // Shared buttons; each language named in its own script.
    {u"cancel", u"إلغاء"},
    {u"save", u"حفظ"},
    {u"language.fr", u"Français"},
    {u"language.ar", u"العربية"},
};

// The code below tests for Arabic and takes whatever else as French. A third value would therefore
// read the French table in lookup(), report "fr" from current_language() and follow the French
// singular rule until each of those tests is extended.
enum class Language { French, Arabic };

// The one piece of changeable state behind the look-ups; French until set_language is called. It
// is atomic so that one thread may switch the language while others translate, without a lock
// around each look-up.
std::atomic<Language> g_language{Language::French};

// Makes an owning QString from a row's view.
QString to_qstring(std::u16string_view s) {
    // The length is passed because a string view carries no promise of a terminating zero; without
    // it fromUtf16 would search for one. The cast turns the unsigned size into Qt's signed one.
    return QString::fromUtf16(s.data(), static_cast<qsizetype>(s.size()));
}

// Both languages are kept built at the same time, so a switch only changes which table is read
// first and rebuilds nothing.
struct Tables {
    // Read first when the language is French, and as the fallback whatever the language.
    MessageTable fr;
    // May lack keys without harm to the display, since resolve() then goes to fr.
    MessageTable ar;
};

// Interface rows first, then the console rows, which win on a shared key.
const Tables& tables() {
    // Built by the first call that needs it; the language guarantees that a local static is
    // initialised once even when several threads arrive together. It is const from then on, so
    // readers need no lock, and the pointers that find() gives into it are not upset by a later
    // add.
    static const Tables t = [] {
        Tables built;
        // The order of these four calls decides who wins: add() overwrites the text of a key it
        // already knows. Adding the console rows before the interface rows would let the interface
        // text replace theirs.
        built.fr.add(kFrRows);
        built.ar.add(kArRows);
        // A console row whose key is already present changes the text but keeps the place the
        // interface row had; a new key goes to the end. The merged table thus starts with the
        // interface rows in their written order.
        built.fr.add(console_rows(QStringLiteral("fr")));
        built.ar.add(console_rows(QStringLiteral("ar")));
        return built;
    }();
    return t;
}

// The common path of the tr functions: picks the table of the current language and leaves the
// choice between text, fallback and key to resolve().
QString lookup(const QString& key) {
    const Tables& t = tables();
    // The language is loaded once for each look-up, so a switch takes effect from the next call
    // on, while a QString returned earlier keeps its old wording.
    const MessageTable& current = g_language.load() == Language::Arabic ? t.ar : t.fr;
    // In French both arguments are the same table, so an unknown key is searched twice with the
    // same outcome and then returned as it is.
    return resolve(current, t.fr, key);
}

}  // namespace

// Gives the rows as written above, before the merge: no console rows, and no dependence on the
// current language. The span points at the static arrays, so it can be kept by the caller without
// copying.
std::span<const Row> interface_rows(const QString& lang) {
    // The comparison is exact and case-sensitive: "fr" matches, "FR" or "fr_FR" does not.
    if (lang == u"fr")
        return kFrRows;
    if (lang == u"ar")
        return kArRows;
    // An unknown code gives an empty span rather than the French rows, unlike set_language, which
    // turns unknown codes into French.
    return {};
}

// Inserts or overwrites. rows_ keeps the rows in the order their keys first came, and index_ maps
// each key to its position there; the two must change together. Adding a, b, then a again leaves
// two rows, a with its new text still at position 0 and b at 1.
void MessageTable::add(const QString& key, const QString& text) {
    // constFind searches without detaching Qt's implicitly shared data, which a non-const find
    // could do.
    const auto it = index_.constFind(key);
    if (it != index_.constEnd()) {
        // Only the text is replaced, in place, so the position stored in index_ stays right and no
        // second row appears for the key.
        rows_[*it].second = text;
        return;
    }
    // Must run before the append: the size is at this moment the position the new row is about to
    // take. With 3 rows, 3 is stored and the append fills rows_[3]; in the other order 4 would be
    // stored, one past the row.
    index_.insert(key, rows_.size());
    // Rows are only appended or overwritten by these methods, not removed or reordered; the
    // positions in index_ rely on that.
    rows_.append({key, text});
}

// Adds the rows one after another through the single-row add, so within one span too the last row
// of a repeated key wins. An empty span changes nothing.
void MessageTable::add(std::span<const Row> rows) {
    for (const Row& row : rows)
        add(to_qstring(row.key), to_qstring(row.text));
}

// Gives a pointer to the stored text instead of a copy, null for an unknown key. A key stored with
// an empty text gives a non-null pointer, so a caller that wants something to show must test for
// both, as resolve() does. A later add may move the rows, so the pointer should not be held across
// one.
const QString* MessageTable::find(const QString& key) const {
    const auto it = index_.constFind(key);
    // The end test comes first because the end iterator must not be dereferenced; otherwise the
    // position found in the index leads straight to the row.
    return it == index_.constEnd() ? nullptr : &rows_[*it].second;
}

// Chooses in three steps: the current table, the fallback, the key itself. An empty text counts as
// missing at both tables, so a row left blank in Arabic shows the French wording instead of an
// empty label.
QString resolve(const MessageTable& current, const MessageTable& fallback, const QString& key) {
    // The null test has to stand before isEmpty(), which would otherwise be called through a null
    // pointer.
    if (const QString* text = current.find(key); text && !text->isEmpty())
        return *text;
    if (const QString* text = fallback.find(key); text && !text->isEmpty())
        return *text;
    // Returning the key means an unknown message still yields something visible: a key
    // "modems.foo" in neither table comes out as "modems.foo".
    return key;
}

// Returns the stored text with no formatting, so placeholders remain: "modems.count" in French
// gives "{n} modem(s) détecté(s)". Use the overload with values to have them filled in.
QString tr(const QString& key) {
    return lookup(key);
}

// Looks up first and formats afterwards, so the values are put into whichever text was chosen,
// fallback included. With s = 12, "session.waiting" in French becomes "En attente de la réponse du
// modem… 12 s".
QString tr(const QString& key, const base::NamedArgs& values) {
    const QString text = lookup(key);
    // Without values the braces stay as stored; a missing value raises MissingKeyError for the caller.
    return values.isEmpty() ? text : base::format_named(text, values);
}

// Lets callers pass a plain literal as the key; it is read as UTF-8 and handed to the QString
// overload, whose rule for empty values applies here too.
QString tr(const char* key, const base::NamedArgs& values) {
    return tr(QString::fromUtf8(key), values);
}

// Chooses between two rows for a counted message: name + ".one" for the singular, where the
// current language has it, and name itself otherwise. The count is available to both as {n}.
QString tr_count(const QString& name, qint64 n) {
    const base::NamedArgs values{{QStringLiteral("n"), n}};
    // French puts 0 and 1 in the singular, Arabic 1 (its rows read "label: n" and agree with any count).
    const bool arabic = g_language.load() == Language::Arabic;
    // Negative counts are never singular. A count of 0 is singular in French and not in Arabic; 1
    // is singular in both; 2 and above go to the plain row.
    const bool one = arabic ? n == 1 : (n == 0 || n == 1);
    // The singular is sought in the current table alone, not through resolve(). Otherwise an
    // Arabic message without a ".one" row would pick up a French singular although its own plain
    // row fits.
    const MessageTable& current = arabic ? tables().ar : tables().fr;
    // Both tests fall through to the plain row when they fail, so a ".one" row is optional. For
    // "modems.count" with n = 1 in French, "modems.count.one" is tried first; without such a row
    // the result is "1 modem(s) détecté(s)".
    if (one)
        if (const QString* text = current.find(name + QStringLiteral(".one")); text && !text->isEmpty())
            return base::format_named(*text, values);
    // This goes through the full look-up, so here the French fallback and, last, the bare key do
    // apply.
    return tr(name, values);
}

// Same convenience for literal keys; the singular suffix is added by the QString overload, so pass
// the name without ".one".
QString tr_count(const char* key, qint64 n) {
    return tr_count(QString::fromUtf8(key), n);
}

// Changes the language for the look-ups that follow; texts already fetched and displayed are not
// touched, so whoever shows them has to ask again.
void set_language(const QString& code) {
    // Only the exact code "ar" selects Arabic. Anything else, an empty string or "AR" included,
    // selects French, so no input leaves the language unset.
    g_language.store(code == u"ar" ? Language::Arabic : Language::French);
}

// Gives the language in force, not the code last passed in: after set_language("xx") this returns
// "fr". The result is one of the two codes that interface_rows and table accept.
QString current_language() {
    return g_language.load() == Language::Arabic ? QStringLiteral("ar") : QStringLiteral("fr");
}

// Derived from the language at each call, so it cannot disagree with current_language() through a
// separately stored flag.
bool is_rtl() {
    return g_language.load() == Language::Arabic;
}

// The merged rows of one language, console rows included, in the order their keys were first
// added; interface_rows gives only the interface part. No fallback is applied: a key missing in
// Arabic is simply not in the Arabic table.
const Table& table(const QString& lang) {
    // Static because the function returns a reference: a local table would be gone by the time the
    // caller read it. It stays empty and serves every unknown code.
    static const Table none;
    if (lang == u"fr")
        return tables().fr.rows();
    if (lang == u"ar")
        return tables().ar.rows();
    return none;
}

}  // namespace parlune::i18n
